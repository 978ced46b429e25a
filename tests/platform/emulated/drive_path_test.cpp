/*
 * Checks how the text of a Windows path becomes a list of names below drive C, and how that list
 * is then matched to real entries on the host. The first two tests pass a fixed current folder to
 * drive_c_components and create nothing on disk. The HostPlaceTest cases first create host
 * folders, then resolve paths through windows.host_path or find_on_host. The last test drives
 * FolderNames directly, with two settle times, while the folder under it changes.
 */
#include "platform/emulated/drive_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/emulated/emulated_windows.h"
#include "tests/platform/emulated/emulated_fixture.h"

namespace {

using platform::ErrorKind;
using platform::emulated::drive_c_components;
using Parts = std::vector<std::string>;

// Current folder for the direct calls. Relative and drive-relative inputs start here, so "C:.."
// drops "ana" and gives {"Users"}, while "\x\y" ignores it.
const Parts kCurrent{"Users", "ana"};

// Trailing dots and spaces are cut from a component, and one with nothing left disappears, so
// "C:\...\x" gives {"x"}. A ".." at the root is ignored: in "C:\a\..\..\..\b" the first removes
// "a", the next two change nothing, and {"b"} remains.
TEST(DrivePath, NormalisesAsWindowsDoes) {
  struct Case {
    std::string path;
    Parts parts;
  } cases[] = {
      {"C:\\ffmpeg\\bin", {"ffmpeg", "bin"}},
      {"c:/ffmpeg/bin/", {"ffmpeg", "bin"}},
      {"C:\\ffmpeg/bin\\\\ffmpeg.exe", {"ffmpeg", "bin", "ffmpeg.exe"}},
      {"C:\\", {}},
      {"C:/", {}},
      {"C:\\a\\.\\b\\..\\c", {"a", "c"}},
      {"C:\\..\\..\\x", {"x"}},
      {"C:\\a\\..\\..\\..\\b", {"b"}},
      {"C:\\dots...\\spaces  \\mixed. .", {"dots", "spaces", "mixed"}},
      {"C:\\...\\x", {"x"}},
      {"C:\\a b\\c.d", {"a b", "c.d"}},
      {"C:\\%SystemRoot%\\x", {"%SystemRoot%", "x"}},
      {"\\x\\y", {"x", "y"}},
      {"/x", {"x"}},
      {"x\\y", {"Users", "ana", "x", "y"}},
      {"..\\..\\..\\x", {"x"}},
      {".", {"Users", "ana"}},
      {"C:x", {"Users", "ana", "x"}},
      {"C:", {"Users", "ana"}},
      {"C:..", {"Users"}},
      {"\\\\?\\C:\\x", {"x"}},
      {"\\\\.\\c:\\x", {"x"}},
      {"C:\\Ünïcödé\\ファイル", {"Ünïcödé", "ファイル"}},
  };
  for (const auto& c : cases) EXPECT_EQ(drive_c_components(c.path, kCurrent), c.parts) << c.path;
}

// A drive other than C or an empty path is not_found, while a forbidden character or a malformed
// drive is other. The row with an embedded zero passes its length, 6, because a plain literal
// would end at the zero and leave the valid path "C:\a".
TEST(DrivePath, RefusesWhatWindowsRefuses) {
  const std::string path_not_found = "The system cannot find the path specified.";
  const std::string network = "The network path was not found.";
  const std::string syntax = "The filename, directory name, or volume label syntax is incorrect.";
  struct Case {
    std::string path;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {"D:\\ffmpeg", ErrorKind::not_found, path_not_found},
      {"z:x", ErrorKind::not_found, path_not_found},
      {"", ErrorKind::not_found, path_not_found},
      {"\\\\server\\share\\ffmpeg", ErrorKind::not_found, network},
      {"//server/share", ErrorKind::not_found, network},
      {"\\\\?\\UNC\\server\\share", ErrorKind::not_found, path_not_found},
      {"C:\\a<b", ErrorKind::other, syntax},
      {"C:\\a>b", ErrorKind::other, syntax},
      {"C:\\a:b", ErrorKind::other, syntax},
      {"C:\\a\"b\"", ErrorKind::other, syntax},
      {"C:\\a|b", ErrorKind::other, syntax},
      {"C:\\ffmpeg\\*.exe", ErrorKind::other, syntax},
      {"C:\\ffmpe?", ErrorKind::other, syntax},
      {"1:\\x", ErrorKind::other, syntax},
      {"\"C:\\ffmpeg\\bin\"", ErrorKind::other, syntax},
      {std::string("C:\\a\0b", 6), ErrorKind::other, syntax},
      {"C:\\a\tb", ErrorKind::other, syntax},
  };
  for (const auto& c : cases) {
    // The rows share one expect_error call, so the trace is what tells which path failed.
    SCOPED_TRACE(c.path);
    expect_error([&] { drive_c_components(c.path, kCurrent); }, c.kind, c.message);
  }
}

class HostPlaceTest : public EmulatedTest {};

// Existing components take the host's spelling, and from the first missing one on the caller's
// spelling stays: TOOLS and bin become Tools and Bin, while New and File.TXT are kept. A bare name
// lands in the user's folder.
TEST_F(HostPlaceTest, MatchesExistingNamesIgnoringCaseAndKeepsNewOnes) {
  const auto drive_c = windows.root() / "drive_c";
  std::filesystem::create_directories(drive_c / "Tools" / "Bin");
  EXPECT_EQ(windows.host_path("c:\\TOOLS\\bin\\New\\File.TXT"),
            drive_c / "Tools" / "Bin" / "New" / "File.TXT");
  EXPECT_EQ(windows.host_path("C:\\Tools"), drive_c / "Tools");
  EXPECT_EQ(windows.host_path("C:\\"), drive_c);
  EXPECT_EQ(windows.host_path("temp.txt"), drive_c / "Users" / windows.user_name() / "temp.txt");
}

// Needs a host file system that distinguishes case, since otherwise the two folders would be one.
TEST_F(HostPlaceTest, PrefersTheExactName) {
  const auto drive_c = windows.root() / "drive_c";
  std::filesystem::create_directories(drive_c / "abc");
  std::filesystem::create_directories(drive_c / "ABC");
  EXPECT_EQ(windows.host_path("C:\\abc"), drive_c / "abc");
  EXPECT_EQ(windows.host_path("C:\\ABC"), drive_c / "ABC");
}

// The ".." parts are resolved in the text, before a host path is built, so surplus ones stop at
// drive_c instead of climbing into the host's own folders.
TEST_F(HostPlaceTest, NeverLeavesTheDriveByText) {
  const auto drive_c = windows.root() / "drive_c";
  EXPECT_EQ(windows.host_path("C:\\..\\..\\..\\etc\\passwd"), drive_c / "etc" / "passwd");
  EXPECT_EQ(windows.host_path("..\\..\\..\\.."), drive_c);
  EXPECT_EQ(windows.host_path("C:\\a/../../nothing"), drive_c / "nothing");
}

// parent_found speaks of the folder holding the last name, not of that name itself. A file used as
// a folder counts as a missing parent, as in "C:\dir\file.txt\x".
TEST_F(HostPlaceTest, TellsAMissingFileFromAMissingPath) {
  put("C:\\dir\\file.txt");
  struct Case {
    std::string path;
    bool parent_found;
  } cases[] = {
      {"C:\\dir\\missing.txt", true},  {"C:\\DIR\\missing.txt", true},
      {"C:\\dir\\file.txt", true},     {"C:\\nodir\\missing.txt", false},
      {"C:\\dir\\file.txt\\x", false}, {"C:\\nodir\\deeper\\x", false},
  };
  // One index serves all the rows, so later look-ups can meet what earlier ones stored.
  platform::emulated::FolderNames names;
  for (const auto& c : cases) {
    const auto place = platform::emulated::find_on_host(
        windows.root() / "drive_c", drive_c_components(c.path, kCurrent), names);
    EXPECT_EQ(place.parent_found, c.parent_found) << c.path;
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

class FolderNamesTest : public EmulatedTest {};

TEST_F(FolderNamesTest, FindsNamesInAnyCaseAndSeesChanges) {
  // Every folder counts as settled at once: the index is used from the first look-up on.
  for (auto settle : {std::chrono::milliseconds(-3600000), std::chrono::milliseconds(2000)}) {
    platform::emulated::FolderNames names(settle);
    // The settle time is part of the name, giving "names-3600000" and "names2000", so the second
    // pass does not start with the first one's folders.
    const fs::path folder = dir.path() / ("names" + std::to_string(settle.count()));
    fs::create_directories(folder / "Alpha");
    EXPECT_EQ(names.find(folder, "ALPHA").name, "Alpha");
    // An empty name means no match, and a folder that does not exist gives the same answer instead
    // of an error.
    EXPECT_EQ(names.find(folder, "beta").name, "");
    EXPECT_EQ(names.find(folder / "none", "x").name, "");

    // A change is seen at once, even when it comes soon after the folder was indexed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fs::create_directories(folder / "BETA");
    EXPECT_EQ(names.find(folder, "beta").name, "BETA");
    // After the rename the old name must be gone as well as the new one found.
    fs::rename(folder / "BETA", folder / "Gamma");
    EXPECT_EQ(names.find(folder, "beta").name, "");
    EXPECT_EQ(names.find(folder, "GAMMA").name, "Gamma");
    // A folder replaced by another of the same name.
    fs::remove_all(folder);
    // Alpha existed only in the deleted folder, so finding it now would mean that the old names
    // were carried over to the new folder at the same path.
    fs::create_directories(folder / "Delta");
    EXPECT_EQ(names.find(folder, "alpha").name, "");
    EXPECT_EQ(names.find(folder, "delta").name, "Delta");
  }
}

}  // namespace
