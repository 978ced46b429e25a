// Finding the extracted folder and placing it into the target folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "install/extracted_folder.h"
#include "tests/install/unpack_fixture.h"

namespace {

using platform::ErrorKind;
using platform::FileKind;

const std::string kPermissionDenied = "[X] Permission denied. Please run as administrator.";

// The name must begin with lower-case "ffmpeg" and the entry must be a real folder, so links and
// files are passed over. With "ffmpeg-b" listed before "ffmpeg-a" the former is picked, which
// shows that nothing is sorted.
TEST(ExtractedFolder, FirstFolderInListingOrderWhoseNameBeginsWithFfmpeg) {
  using E = platform::DirEntry;
  struct Case {
    std::vector<E> entries;
    std::optional<std::string> picked;
  } cases[] = {
      {{{"ffmpeg.zip", FileKind::file}, {"ffmpeg-8.1", FileKind::directory}}, "ffmpeg-8.1"},
      {{{"ffmpeg-b", FileKind::directory}, {"ffmpeg-a", FileKind::directory}}, "ffmpeg-b"},
      {{{"ffmpeg", FileKind::directory}}, "ffmpeg"},
      {{{"FFmpeg-win64", FileKind::directory}}, std::nullopt},
      {{{"bin", FileKind::directory}, {"doc", FileKind::directory}}, std::nullopt},
      {{{"ffmpeg-link", FileKind::link}, {"ffmpeg.zip", FileKind::file}}, std::nullopt},
      {{{"xffmpeg", FileKind::directory}, {"ffmpe", FileKind::directory}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install::pick_extracted_folder(c.entries), c.picked)
        << ::testing::PrintToString(c.picked);
  }
}

class UnpackPlacement : public UnpackTest {
 protected:
  // Writes straight to the host, past the `files` layer, so a fault set there can't disturb the
  // preparation of a target.
  void write_host_file(const std::string& windows_path, const std::string& content) {
    std::filesystem::create_directories(host(platform_parent(windows_path)));
    std::ofstream(host(windows_path), std::ios::binary) << content;
  }
  static std::string platform_parent(const std::string& path) {
    // Cuts at the last backslash: "C:\ffmpeg\bin\x.exe" gives "C:\ffmpeg\bin".
    return path.substr(0, path.find_last_of('\\'));
  }
  // The tree the archive of ffmpeg_members() puts into the target.
  static std::map<std::string, std::string> installed_tree() {
    std::map<std::string, std::string> out;
    for (const auto& m : ffmpeg_members()) {
      // Drops the top folder and its slash, since only its content is placed: kTop +
      // "/bin/ffmpeg.exe" becomes "bin/ffmpeg.exe". The entry of the top folder itself becomes
      // empty and is skipped.
      std::string relative = m.name.substr(kTop.size() + 1);
      if (relative.empty()) continue;
      if (relative.back() == '/') {
        // tree() gives folder keys without a final slash, so "bin/" has to become "bin".
        out[relative.substr(0, relative.size() - 1)] = "<dir>";
      } else {
        out[relative] = m.data;
      }
    }
    // The archive has "doc/ffmpeg.html" but no entry for "doc/" itself; extraction makes that
    // folder, so the expected tree needs it added by hand.
    out["doc"] = "<dir>";
    return out;
  }
  // Everything up to "[*] Installing files...".
  static std::vector<std::string> lines_until_placement() {
    // Only the closing "[OK] File installation complete" is taken off; a failing test puts its own
    // error line in that place.
    auto expected = completed_lines();
    expected.pop_back();
    return expected;
  }
};

TEST_F(UnpackPlacement, CreatesAMissingTargetWithItsParents) {
  // Neither "Tools" nor "Media" exists yet, so the step has to make the whole chain. unpack()
  // reads `target` when called, so changing it here is enough.
  target = "C:\\Tools\\Media\\ffmpeg";
  write_archive(ffmpeg_members());
  EXPECT_TRUE(unpack());
  EXPECT_EQ(lines, completed_lines());
  EXPECT_EQ(tree(host(target)), installed_tree());
  // The archive and the extracted tree stay for the pipeline to delete.
  EXPECT_TRUE(std::filesystem::exists(host(zip)));
  EXPECT_TRUE(std::filesystem::is_directory(host(work + "\\" + kTop)));
}

TEST_F(UnpackPlacement, CopiesCarryTheTimesOfTheExtractedFiles) {
  write_archive(ffmpeg_members());
  ASSERT_TRUE(unpack());
  for (const char* relative : {"\\bin\\ffmpeg.exe", "\\LICENSE.txt"}) {
    EXPECT_EQ(std::filesystem::last_write_time(host(target + relative)),
              std::filesystem::last_write_time(host(work + "\\" + kTop + relative)))
        << relative;
  }
}

TEST_F(UnpackPlacement, ReplacesTheFoldersOfAnEarlierInstallAndKeepsWhatTheArchiveLacks) {
  write_host_file(target + "\\bin\\ffmpeg.exe", "old ffmpeg");
  write_host_file(target + "\\bin\\user-added.exe", "user file in bin");
  write_host_file(target + "\\LICENSE.txt", "old licence");
  write_host_file(target + "\\notes.txt", "user file at the top");
  write_host_file(target + "\\presets\\x.ffpreset", "user folder");
  write_archive(ffmpeg_members());

  EXPECT_TRUE(unpack());
  EXPECT_EQ(lines, completed_lines());
  auto expected = installed_tree();
  expected["notes.txt"] = "user file at the top";
  expected["presets"] = "<dir>";
  expected["presets/x.ffpreset"] = "user folder";
  EXPECT_EQ(tree(host(target)), expected);  // bin/user-added.exe is gone with the old bin
}

TEST_F(UnpackPlacement, PlacesTheFirstOfTwoFfmpegFoldersInListingOrder) {
  auto members = ffmpeg_members("ffmpeg-a");
  for (auto m : ffmpeg_members("ffmpeg-b")) {
    // The changed content tells the two trees apart; with equal files the final comparison would
    // hold whichever folder was placed.
    m.data += " (b)";
    members.push_back(m);
  }
  write_archive(members);
  ASSERT_TRUE(unpack());
  std::string first;
  // Listing order depends on the host's file system, so the test looks up which folder comes first
  // instead of assuming "ffmpeg-a".
  for (const auto& entry : files.list(work)) {
    if (entry.kind == FileKind::directory) {
      first = entry.name;
      break;
    }
  }
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(tree(host(target)), tree(host(work + "\\" + first)));
}

// Extraction itself succeeds in these cases, as the log shows, and the step stops afterwards. The
// target must not have been created by then, and the archive stays.
TEST_F(UnpackPlacement, NoExtractedFolder) {
  struct Case {
    const char* what;
    std::vector<zipfix::Member> members;
  } cases[] = {
      {"capitals", ffmpeg_members("FFmpeg-win64")},
      {"no top folder", {{"bin/ffmpeg.exe", "x"}, {"doc/", ""}, {"LICENSE.txt", "GPL"}}},
      {"a file named like the folder", {{"ffmpeg-8.1", "a file"}}},
      {"an empty archive", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty work folder, so that nothing extracted by the case before is
    // listed again.
    std::filesystem::remove_all(host(work));
    files.create_directories(work);
    write_archive(c.members);
    EXPECT_FALSE(unpack());
    auto expected = lines_through_extraction();
    expected.push_back("[X] Extracted folder not found");
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(std::filesystem::exists(host(zip)));
    EXPECT_FALSE(std::filesystem::exists(host(target)));
  }
}

TEST_F(UnpackPlacement, AWorkFolderThatCannotBeListedIsLeftToThePipeline) {
  write_archive(ffmpeg_members());
  // The fault hits the listing of the work folder, the point between extraction and placement. The
  // error leaves the step as an exception, not as a log line with a false result.
  files.before = fail_on("list", work, ErrorKind::other, "listing failed");
  EXPECT_THROW(unpack(), platform::Error);
}

// The old content must still be readable afterwards, whether the file would go with its folder or
// be overwritten singly at the top.
TEST_F(UnpackPlacement, ReadOnlyFilesRefuseTheUpdate) {
  struct Case {
    const char* what;
    const char* read_only;  // relative to the target
  } cases[] = {
      {"inside a folder the archive also has", "\\bin\\ffmpeg.exe"},
      {"at the top, a file the archive also has", "\\LICENSE.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(host(work));
    files.create_directories(work);
    write_host_file(target + c.read_only, "old, read-only");
    env.windows.set_read_only(target + c.read_only);
    write_archive(ffmpeg_members());

    EXPECT_FALSE(unpack());
    auto expected = lines_until_placement();
    expected.push_back(kPermissionDenied);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(read_file(host(target + c.read_only)), "old, read-only");
    EXPECT_TRUE(std::filesystem::exists(host(zip)));
    // The target is kept between cases. Were the first file still read-only, it would refuse the
    // second update too, and the case for "LICENSE.txt" would pass without testing its own file.
    env.windows.set_read_only(target + c.read_only, false);
  }
}

TEST_F(UnpackPlacement, ARunningFfmpegRefusesTheUpdate) {
  write_host_file(target + "\\bin\\ffmpeg.exe", "running");
  // An open handle stands for the running program; the refusal takes the same line as a read-only
  // file, and the old file keeps its content.
  env.windows.hold_open(target + "\\bin\\ffmpeg.exe");
  write_archive(ffmpeg_members());
  EXPECT_FALSE(unpack());
  EXPECT_EQ(lines.back(), kPermissionDenied);
  EXPECT_EQ(read_file(host(target + "\\bin\\ffmpeg.exe")), "running");
}

TEST_F(UnpackPlacement, LinksInTheTargetAreReplacedNeverFollowed) {
  // A folder and a file outside the managed location, linked from inside it.
  write_host_file("C:\\Outside\\keep\\precious.txt", "precious");
  write_host_file("C:\\Outside\\licence.txt", "outside licence");
  std::filesystem::create_directories(host(target));
  std::filesystem::create_directory_symlink(host("C:\\Outside\\keep"), host(target) / "bin");
  std::filesystem::create_symlink(host("C:\\Outside\\licence.txt"), host(target) / "LICENSE.txt");
  // Taken before the run, so the later comparison shows that neither deleting "bin" nor writing
  // "LICENSE.txt" went through a link. As tree() marks links with "<link>", a match with
  // installed_tree() also proves that real items took their place.
  const auto outside = tree(host("C:\\Outside"));
  write_archive(ffmpeg_members());

  EXPECT_TRUE(unpack()) << ::testing::PrintToString(lines);
  EXPECT_EQ(tree(host("C:\\Outside")), outside);
  EXPECT_EQ(tree(host(target)), installed_tree());
}

// Refused access at any of these four operations ends in the same permission line, after the line
// that announces the installation.
TEST_F(UnpackPlacement, RefusedAccessAtEachNamedPoint) {
  struct Case {
    const char* what;
    const char* operation;
    std::string path;
  } cases[] = {
      {"creating the target", "create_directories", target},
      {"deleting a target folder", "remove_tree", target + "\\bin"},
      {"creating a folder's copy", "copy_tree", target + "\\bin"},
      {"writing a top-level file", "copy_file", target + "\\LICENSE.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(host(work));
    std::filesystem::remove_all(host(target));
    files.create_directories(work);
    // The target was just removed, and a folder is deleted only where an old one exists. Without
    // this file the fault on "remove_tree" wouldn't be met.
    if (std::string(c.operation) == "remove_tree") write_host_file(target + "\\bin\\old", "old");
    write_archive(ffmpeg_members());
    files.before = fail_on(c.operation, c.path, ErrorKind::access_denied, "Access is denied.");
    EXPECT_FALSE(unpack());
    auto expected = lines_until_placement();
    expected.push_back(kPermissionDenied);
    EXPECT_EQ(lines, expected);
    // Takes the fault away before the next case prepares its folders through the same layer.
    files.before = nullptr;
  }
}

// Here the error's own text is logged after a general prefix. The kind alone doesn't decide:
// access denied while listing the extracted folder also gets the general line.
TEST_F(UnpackPlacement, OtherFailuresGiveTheirText) {
  struct Case {
    const char* what;
    const char* operation;
    std::string path;
    ErrorKind kind;
  } cases[] = {
      {"creating the target", "create_directories", target, ErrorKind::other},
      {"a folder's copy", "copy_tree", target + "\\bin", ErrorKind::other},
      {"a top-level file", "copy_file", target + "\\LICENSE.txt", ErrorKind::not_found},
      // Listing the extracted folder is none of the points where refusal has its own line.
      {"listing the extracted folder", "list", "", ErrorKind::access_denied},
  };
  // Taken by value because an empty path is filled in below with the extracted folder.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(host(work));
    std::filesystem::remove_all(host(target));
    files.create_directories(work);
    if (c.path.empty()) c.path = work + "\\" + kTop;
    write_archive(ffmpeg_members());
    files.before = fail_on(c.operation, c.path, c.kind, "it broke");
    EXPECT_FALSE(unpack());
    auto expected = lines_until_placement();
    expected.push_back("[X] Installation failed: it broke");
    EXPECT_EQ(lines, expected);
    files.before = nullptr;
  }
}

TEST_F(UnpackPlacement, ARecursiveCopyListsEveryFailedItem) {
  // Two items of "bin" that cannot be copied (pipes, refused as no file) are put there once
  // extraction is done. The copy of "bin" goes on with the others, then fails as a whole, and
  // takes the general line although the reasons were refused access.
  write_archive(ffmpeg_members());
  const auto bin = host(work + "\\" + kTop + "\\bin");
  files.before = [&](const std::string& op, const std::string& path) {
    // The first listing of the work folder comes after extraction and before the copy, which makes
    // it the moment to add the pipes. A second listing would fail the assertion, as mkfifo refuses
    // a name that exists.
    if (op == "list" && path == work) {
      ASSERT_EQ(mkfifo((bin / "pipe-1").c_str(), 0644), 0);
      ASSERT_EQ(mkfifo((bin / "pipe-2").c_str(), 0644), 0);
    }
  };
  EXPECT_FALSE(unpack());
  const std::string prefix = "[X] Installation failed: ";
  // Searching backwards from position 0 can match only at the start, so this checks that the line
  // begins with the prefix.
  ASSERT_EQ(lines.back().rfind(prefix, 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("pipe-1"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("pipe-2"), std::string::npos) << lines.back();
  // Member 2 is "bin/ffmpeg.exe"; its presence shows that the copy went on past the failed items.
  EXPECT_EQ(read_file(host(target + "\\bin\\ffmpeg.exe")), ffmpeg_members()[2].data);
}

}  // namespace
