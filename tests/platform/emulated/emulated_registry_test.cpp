/*
 * Checks the emulated registry together with the text file that backs it. Tests write through the
 * Registry interface, or use the emulated Windows directly to set up states such as other value
 * types, deleted keys and denied access, and then read back through the interface, a reopened
 * object or the raw file. A change made to the file from outside is seen by the next read, so the
 * file and not a copy in memory is what counts. Failures arrive as RegistryError, whose stage
 * tells whether opening the key or querying the value went wrong.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/emulated/registry_file.h"
#include "tests/platform/emulated/emulated_fixture.h"

namespace {

using platform::ErrorKind;
using platform::kMachineEnvironmentKey;
using platform::kUserEnvironmentKey;
using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryStage;
using platform::RegistryType;

constexpr auto kUser = RegistryRoot::current_user;
constexpr auto kMachine = RegistryRoot::local_machine;
// One message serves a missing key and a missing value; the stage tells them apart.
const std::string kNotFound = "The system cannot find the file specified.";
const std::string kDenied = "Access is denied.";

class EmulatedRegistryTest : public EmulatedTest {
 protected:
  platform::Registry& registry() { return windows.registry(); }
  std::filesystem::path registry_file() const { return windows.root() / "registry.txt"; }

  // Checks the stage as well, which expect_error() does not. An exception of another type is not
  // caught here and fails the test by leaving it.
  template <typename Call>
  void expect_registry_error(Call call, RegistryStage stage, ErrorKind kind,
                             const std::string& message) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.stage(), stage);
      EXPECT_EQ(e.kind(), kind);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
};

TEST_F(EmulatedRegistryTest, NewAccountHasTheUsualPathValues) {
  // read() gives the text with %USERPROFILE% unexpanded, so it can be edited and stored again
  // without losing the reference.
  const auto user = registry().read(kUser, kUserEnvironmentKey, "PATH");
  EXPECT_EQ(user.type, RegistryType::expand_sz);
  EXPECT_EQ(user.text, "%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps;");
  const auto machine = registry().read(kMachine, kMachineEnvironmentKey, "Path");
  EXPECT_EQ(machine.type, RegistryType::expand_sz);
  EXPECT_TRUE(
      machine.text.starts_with("%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem;"))
      << machine.text;
  EXPECT_EQ(registry().read(kUser, kUserEnvironmentKey, "TEMP").text,
            "%USERPROFILE%\\AppData\\Local\\Temp");
}

TEST_F(EmulatedRegistryTest, KeysAndValueNamesMatchInAnyCase) {
  // Created as Path, read as path, written as PATH and looked up as pAtH: the four spellings name
  // one value.
  windows.set_value(kUser, "Environment", "Path", RegistryType::sz, "C:\\a");
  EXPECT_EQ(registry().read(kUser, "ENVIRONMENT", "path").text, "C:\\a");
  registry().write_expand_sz(kUser, "environment", "PATH", "C:\\b");
  const auto stored = windows.value(kUser, "Environment", "pAtH");
  // Has to stop the test on failure, because the next line dereferences stored.
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, "C:\\b");
  // The value keeps the name it was created with.
  EXPECT_NE(EmulatedTest::read(registry_file()).find("REG_EXPAND_SZ Path=C:\\b\n"),
            std::string::npos);
}

TEST_F(EmulatedRegistryTest, WriteReplacesAnyTypeWithExpandSz) {
  windows.set_value(kUser, kUserEnvironmentKey, "PATH", RegistryType::dword, "1");
  const auto before = registry().read(kUser, kUserEnvironmentKey, "PATH");
  EXPECT_EQ(before.type, RegistryType::dword);
  EXPECT_EQ(before.text, "");
  // text_of() throws for a value that is not text, so a dword cannot pass for an empty PATH.
  EXPECT_THROW(platform::text_of(before, "PATH"), platform::Error);

  registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "%SystemRoot%\\x;C:\\ffmpeg\\bin");
  const auto after = registry().read(kUser, kUserEnvironmentKey, "PATH");
  EXPECT_EQ(after.type, RegistryType::expand_sz);
  EXPECT_EQ(after.text, "%SystemRoot%\\x;C:\\ffmpeg\\bin");
}

TEST_F(EmulatedRegistryTest, NonTextTypesKeepTheirType) {
  // RegistryType{5} is built from a bare number, so the round trip is also checked for a type
  // given by its code alone.
  for (auto type : {RegistryType::none, RegistryType::binary, RegistryType::dword,
                    RegistryType::multi_sz, RegistryType::qword, RegistryType{5}}) {
    // Each round sets the same value again, so the type of the round before has to be replaced
    // too.
    windows.set_value(kUser, kUserEnvironmentKey, "Odd", type, "data");
    const auto value = registry().read(kUser, kUserEnvironmentKey, "odd");
    EXPECT_EQ(value.type, type);
    EXPECT_EQ(value.text, "");
    // The data is kept in bytes although text is empty, so a value that is not text still reaches
    // the caller whole.
    EXPECT_EQ(value.bytes, "data");
  }
}

TEST_F(EmulatedRegistryTest, MissingKeysAndValuesFailAtTheirStage) {
  // The key stays, so opening it succeeds and the failure comes from the query.
  windows.delete_value(kUser, kUserEnvironmentKey, "Path");
  expect_registry_error([&] { registry().read(kUser, kUserEnvironmentKey, "PATH"); },
                        RegistryStage::query, ErrorKind::not_found, kNotFound);
  // A write creates the value.
  registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "C:\\x");
  EXPECT_EQ(registry().read(kUser, kUserEnvironmentKey, "Path").text, "C:\\x");

  // With the key itself gone, the same read fails one stage earlier, with the same kind and
  // message.
  windows.delete_key(kUser, kUserEnvironmentKey);
  expect_registry_error([&] { registry().read(kUser, kUserEnvironmentKey, "PATH"); },
                        RegistryStage::open, ErrorKind::not_found, kNotFound);
  // A write never creates the key.
  expect_registry_error(
      [&] { registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "C:\\x"); },
      RegistryStage::open, ErrorKind::not_found, kNotFound);
  // The refused write left nothing behind. value() answers a missing key with no value and does
  // not throw.
  EXPECT_FALSE(windows.value(kUser, kUserEnvironmentKey, "PATH"));
}

TEST_F(EmulatedRegistryTest, RefusedAccessFailsAtOpening) {
  // Reading and writing are denied separately: the read fails while the write after it succeeds.
  // The read spells the key in small letters, so the denial has to ignore case too.
  windows.deny_read(kUser, kUserEnvironmentKey);
  expect_registry_error([&] { registry().read(kUser, "environment", "PATH"); }, RegistryStage::open,
                        ErrorKind::access_denied, kDenied);
  registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "C:\\w");
  // Passing false lifts the denial; otherwise the later read of C:\w would fail.
  windows.deny_read(kUser, kUserEnvironmentKey, false);

  windows.deny_write(kUser, kUserEnvironmentKey);
  expect_registry_error(
      [&] { registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "C:\\x"); },
      RegistryStage::open, ErrorKind::access_denied, kDenied);
  // The refused write changed nothing: the value is still the one stored before the denial.
  EXPECT_EQ(registry().read(kUser, kUserEnvironmentKey, "PATH").text, "C:\\w");
  // Another key is not affected.
  EXPECT_NO_THROW(registry().read(kMachine, kMachineEnvironmentKey, "Path"));
}

TEST_F(EmulatedRegistryTest, AnyTextRoundTripsThroughTheFile) {
  // The texts aim at the hazards of a file made of lines: line breaks, the escape sign ^, the
  // separators = and [ ], spaces at the ends, characters outside ASCII, a NUL and a very long
  // line. The length 10 keeps the part behind the NUL, as 3 + 1 + 6 bytes.
  const std::string texts[] = {
      "",
      "C:\\a;;C:\\b; C:\\ffmpeg\\bin",
      "line\nbreak\r\nand\ttab",
      "^caret^^ and =equals= and [brackets]",
      "trailing spaces  ",
      "  leading",
      "Ünïcödé ファイル",
      std::string("nul\0inside", 10),
      std::string(40000, 'x'),
  };
  for (const auto& text : texts) {
    registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", text);
    // A new object has to take the text from disk, so a value held only in memory could not pass.
    platform::emulated::EmulatedWindows reopened(windows.root());
    EXPECT_EQ(reopened.registry().read(kUser, kUserEnvironmentKey, "PATH").text, text);
  }
  // Names need escaping as well: a bare = would end the value name early, a line break would end
  // the line, and in the key below a bare ] would close the header.
  windows.set_value(kUser, kUserEnvironmentKey, "odd=name]\n", RegistryType::sz, "v");
  EXPECT_EQ(registry().read(kUser, kUserEnvironmentKey, "ODD=NAME]\n").text, "v");
  windows.set_value(kUser, "Sub]Key\\x", "n", RegistryType::sz, "v");
  EXPECT_EQ(registry().read(kUser, "sub]key\\X", "N").text, "v");
}

TEST_F(EmulatedRegistryTest, TheFileIsReadableAndReplacedWhole) {
  registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "%USERPROFILE%\\bin;C:\\x\ty");
  const std::string text = EmulatedTest::read(registry_file());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Environment]\n"), std::string::npos) << text;
  // The tab is stored as ^09, a caret and two hex digits. Backslashes, percent signs and
  // semicolons stay as they are, so a PATH remains easy to read and edit.
  EXPECT_NE(text.find("REG_EXPAND_SZ Path=%USERPROFILE%\\bin;C:\\x^09y\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session "
                      "Manager\\Environment]\n"),
            std::string::npos);

  // A reader holding the old file keeps the old content: the new one was renamed over it.
  const auto old_link = dir.path() / "old-registry.txt";
  // A hard link names the same file data, so a rewrite in place would show through it, while a
  // rename only points registry.txt at other data.
  std::filesystem::create_hard_link(registry_file(), old_link);
  registry().write_expand_sz(kUser, kUserEnvironmentKey, "PATH", "C:\\new");
  EXPECT_EQ(EmulatedTest::read(old_link), text);
  EXPECT_NE(EmulatedTest::read(registry_file()).find("Path=C:\\new\n"), std::string::npos);
  // Nothing is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(windows.root())) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "registry.txt" || name == "drive_c") << name;
  }
}

TEST_F(EmulatedRegistryTest, HandEditsCountAndDamageIsReported) {
  // Replaces the file under an object that is already open, so the next read has to go back to
  // disk. The line starting with ; is skipped, and the carriage returns must not end up in the
  // value.
  EmulatedTest::write(registry_file(),
                      "; edited by hand\n[HKEY_CURRENT_USER\\Environment]\r\n"
                      "REG_SZ Path=C:\\by hand\r\n");
  EXPECT_EQ(registry().read(kUser, kUserEnvironmentKey, "PATH").text, "C:\\by hand");
  EXPECT_EQ(registry().read(kUser, kUserEnvironmentKey, "PATH").type, RegistryType::sz);

  EmulatedTest::write(registry_file(), "[HKEY_CURRENT_USER\\Environment]\nno type here\n");
  try {
    registry().read(kUser, kUserEnvironmentKey, "PATH");
    ADD_FAILURE() << "no error";
  } catch (const RegistryError& e) {
    // The whole file must parse before a key counts as opened, so the stage is open even though
    // the requested key is there.
    EXPECT_EQ(e.stage(), RegistryStage::open);
    EXPECT_EQ(e.kind(), ErrorKind::other);
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
}

// parse_registry() takes the text directly, so no emulated Windows is needed. One bad line refuses
// the whole text, even behind a good key header.
TEST(RegistryFile, RefusesMalformedLines) {
  const char* bad[] = {
      "REG_SZ a=b\n",                                // a value before any key
      "[HKEY_NOWHERE\\Environment]\n",               // unknown root
      "[HKEY_CURRENT_USER\\E]\nREG_WHATEVER a=b\n",  // unknown type
      "[HKEY_CURRENT_USER\\E]\nREG_SZ a=^4\n",       // a cut escape
      "[HKEY_CURRENT_USER\\E]\nREG_SZ a=^zz\n",      // not hex
      "[HKEY_CURRENT_USER\\E]\nREG_SZ noequals\n",
  };
  for (const char* text : bad) {
    EXPECT_THROW(platform::emulated::parse_registry(text), std::runtime_error) << text;
  }
}

}  // namespace
