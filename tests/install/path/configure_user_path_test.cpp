// The PATH step on the emulated registry: what it reads, what it writes, and its lines when the
// registry refuses or holds something that is not text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/analysis_report.h"
#include "tests/support/emulated_app.h"

namespace {

using platform::kUserEnvironmentKey;
using platform::RegistryRoot;
using platform::RegistryType;

// 13 characters, so adding it behind a separator costs 14: a PATH of 32753 characters grows to
// 32767 and one of 32754 to 32768.
const std::string kBin = "C:\\ffmpeg\\bin";
const std::string kStart = "[*] Configuring PATH environment variable...";
// Expected whenever an external copy is set, even if the user PATH does not list its folder. Both
// lines come before the registry write, so they also stand in the log of the rows where that write
// is then refused and D:\tools stays stored.
const Lines kRemovalLines = {"[*] Removing external FFmpeg from PATH: D:\\tools",
                             "[OK] External path removed"};
const Lines kStillOnMachinePath = {
    "    D:\\tools is on the machine PATH, which the tool does not change: a new Command Prompt "
    "still runs D:\\tools\\ffmpeg.exe first."};
// One text for both refusals: the key that cannot be read and the key that cannot be opened for
// writing.
const std::string kDenied = "[WARNING] PATH configuration failed: Access is denied.";

// `current` is the length as read, `next` the length after the external folder is dropped and the
// bin folder added. For "D:\tools;" (9) before 32754 letters, current is 32763 and next is 32754 +
// 1 + 13 = 32768.
Lines too_long_lines(std::size_t current, std::size_t next) {
  return {"[X] Cannot add to PATH: Environment variable too long",
          "    Current PATH length: " + std::to_string(current) + " characters",
          "    New PATH would be: " + std::to_string(next) + " characters",
          "    Windows limit: 32767 characters",
          "[WARNING] FFmpeg installed but not added to PATH",
          "    You will need to add it manually or clean up your PATH"};
}

// The type is compared along with the text because a write stores REG_EXPAND_SZ even where REG_SZ
// was read, while a run that writes nothing must leave REG_SZ alone.
struct StoredPath {
  RegistryType type;
  std::string text;
  bool operator==(const StoredPath&) const = default;
};

struct Case {
  const char* name;
  std::function<void(EmulatedApp&)> setup;
  // The full path of the executable, not its folder: D:\tools\ffmpeg.exe makes D:\tools the entry
  // to drop. Absent means there is nothing to remove and no removal lines.
  std::optional<std::string> external_ffmpeg_path;
  Lines lines;                          // after the first line
  std::optional<StoredPath> user_path;  // the stored value afterwards; absent: no value
};

std::function<void(EmulatedApp&)> user_path_is(const std::string& text,
                                               RegistryType type = RegistryType::expand_sz) {
  // Captures by value: the lambda runs long after this call, when a temporary passed as `text` is
  // gone.
  return [=](EmulatedApp& env) { env.set_user_path(text, type); };
}

// `setup`, then the user key refuses to be opened for setting values.
std::function<void(EmulatedApp&)> write_refused(std::function<void(EmulatedApp&)> setup) {
  return [=](EmulatedApp& env) {
    // The value is stored before the refusal starts, so each row can expect to find exactly this
    // value, type included, afterwards.
    setup(env);
    env.windows.deny_write(RegistryRoot::current_user, kUserEnvironmentKey);
  };
}

TEST(ConfigureUserPath, ReadsEditsAndWritesTheUserValue) {
  const std::string long_entries(32754, 'a');  // with ";C:\ffmpeg\bin": 32768 characters
  // Text with a NUL inside is built with an explicit length, since a plain literal would end at
  // the first NUL. When a row's text changes, its count must change too: "A;B\0" is 4, and
  // "\0junk;C:\ffmpeg\bin" is 1 + 4 + 1 + 13 = 19. Entries are kept as they stand, so "A;" plus
  // the bin folder gives "A;;C:\ffmpeg\bin", with the empty entry still there.
  const Case cases[] = {
      {"missing value",
       [](EmulatedApp& env) {
         // Only the value goes and the key stays: the step then creates the value with the bin
         // folder alone and no leading separator. A missing key is a failure instead, as a later
         // row shows.
         env.windows.delete_value(RegistryRoot::current_user, kUserEnvironmentKey, "PATH");
       },
       std::nullopt,
       {"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, kBin}},
      {"empty REG_SZ value becomes REG_EXPAND_SZ",
       user_path_is("", RegistryType::sz),
       std::nullopt,
       {"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, kBin}},
      {"references stay unexpanded",
       user_path_is("%USERPROFILE%\\bin;A;"),
       std::nullopt,
       {"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, "%USERPROFILE%\\bin;A;;" + kBin}},
      {"listed in other case and with spaces: nothing written",
       user_path_is(" c:\\FFMPEG\\bin ;A", RegistryType::sz),
       std::nullopt,
       {"[OK] PATH already configured"},
       StoredPath{RegistryType::sz, " c:\\FFMPEG\\bin ;A"}},
      {"external folder dropped twice", user_path_is("D:\\tools;A; d:\\TOOLS "),
       "D:\\tools\\ffmpeg.exe", kRemovalLines + Lines{"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, "A;" + kBin}},
      {"external folder only in the machine PATH",
       [](EmulatedApp& env) {
         // The bin folder is already listed and D:\tools is not, so nothing is written and the
         // type stays REG_SZ.
         env.set_user_path("A;" + kBin, RegistryType::sz);
         env.set_machine_path("C:\\Windows;d:\\TOOLS\\");
       },
       "D:\\tools\\ffmpeg.exe",
       kRemovalLines + kStillOnMachinePath + Lines{"[OK] PATH already configured"},
       StoredPath{RegistryType::sz, "A;" + kBin}},
      {"external folder in both PATHs: it leaves the user's only",
       [](EmulatedApp& env) {
         env.set_user_path("D:\\tools;A");
         env.set_machine_path("D:\\tools");
       },
       "D:\\tools\\ffmpeg.exe", kRemovalLines + kStillOnMachinePath + Lines{"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, "A;" + kBin}},
      // Only what Windows reads of the machine's value counts, and one that cannot be read says
      // nothing.
      {"external folder after a NUL of the machine PATH",
       [](EmulatedApp& env) {
         env.set_user_path("D:\\tools;A");
         // 19 is 10 for C:\Windows, 1 for the NUL and 8 for D:\tools. The folder behind the NUL
         // does not count, so the line about the machine PATH is not expected.
         env.set_machine_path(std::string("C:\\Windows\0D:\\tools", 19));
       },
       "D:\\tools\\ffmpeg.exe", kRemovalLines + Lines{"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, "A;" + kBin}},
      {"machine PATH unreadable",
       [](EmulatedApp& env) {
         env.set_user_path("D:\\tools;A");
         // The user's entry is still dropped and the bin folder still added; the only effect is
         // that the line about the machine PATH cannot appear.
         env.windows.deny_read(RegistryRoot::local_machine, platform::kMachineEnvironmentKey);
       },
       "D:\\tools\\ffmpeg.exe", kRemovalLines + Lines{"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, "A;" + kBin}},
      {"external folder dropped while the bin folder is listed", user_path_is(kBin + ";D:\\tools"),
       "D:\\tools\\ffmpeg.exe", kRemovalLines + Lines{"[OK] PATH already configured"},
       StoredPath{RegistryType::expand_sz, kBin}},
      {"too long: the value stays", user_path_is(long_entries, RegistryType::sz), std::nullopt,
       too_long_lines(32754, 32768), StoredPath{RegistryType::sz, long_entries}},
      {"too long: the external folder still goes", user_path_is("D:\\tools;" + long_entries),
       "D:\\tools\\ffmpeg.exe", kRemovalLines + too_long_lines(32763, 32768),
       StoredPath{RegistryType::expand_sz, long_entries}},
      {"value not text",
       user_path_is("", RegistryType::dword),
       std::nullopt,
       {"[WARNING] PATH configuration failed: the registry value PATH is not text (REG_DWORD)"},
       StoredPath{RegistryType::dword, ""}},
      {"key missing",
       [](EmulatedApp& env) {
         // The step reports the missing key and does not create it, so this is the one row that
         // expects no stored value afterwards.
         env.windows.delete_key(RegistryRoot::current_user, kUserEnvironmentKey);
       },
       std::nullopt,
       {"[WARNING] PATH configuration failed: The system cannot find the file specified."},
       std::nullopt},
      {"key refused for reading",
       [](EmulatedApp& env) {
         env.set_user_path("A");
         // An unreadable PATH must not be taken for an empty one: that would replace "A" with the
         // bin folder alone. The check below still reads the stored value with this refusal in
         // force.
         env.windows.deny_read(RegistryRoot::current_user, kUserEnvironmentKey);
       },
       std::nullopt,
       {kDenied},
       StoredPath{RegistryType::expand_sz, "A"}},
      {"write refused",
       write_refused(user_path_is("A")),
       std::nullopt,
       {kDenied},
       StoredPath{RegistryType::expand_sz, "A"}},
      {"write refused while the external folder goes", write_refused(user_path_is("D:\\tools;A")),
       "D:\\tools\\ffmpeg.exe", kRemovalLines + Lines{kDenied},
       StoredPath{RegistryType::expand_sz, "D:\\tools;A"}},
      {"write refused after the too-long lines",
       write_refused(user_path_is("D:\\tools;" + long_entries)), "D:\\tools\\ffmpeg.exe",
       kRemovalLines + too_long_lines(32763, 32768) + Lines{kDenied},
       StoredPath{RegistryType::expand_sz, "D:\\tools;" + long_entries}},
      // No write is needed, so a refusal does not show.
      {"write refused, bin folder listed",
       write_refused(user_path_is("A;" + kBin)),
       std::nullopt,
       {"[OK] PATH already configured"},
       StoredPath{RegistryType::expand_sz, "A;" + kBin}},
      // Windows reads the value up to a NUL: the bin folder goes inside that text, and what
      // follows the NUL is written back unchanged after it.
      {"a NUL after the entries",
       user_path_is(std::string("A;B\0", 4)),
       std::nullopt,
       {"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, "A;B;" + kBin + std::string("\0", 1)}},
      {"a NUL inside the entries",
       user_path_is(std::string("A;B\0junk;C:\\ffmpeg\\bin", 22)),
       std::nullopt,
       {"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz,
                  "A;B;" + kBin + std::string("\0junk;C:\\ffmpeg\\bin", 19)}},
      {"a NUL before the entries",
       user_path_is(std::string("\0A;B", 4)),
       std::nullopt,
       {"[OK] PATH configured"},
       StoredPath{RegistryType::expand_sz, kBin + std::string("\0A;B", 4)}},
      {"the bin folder before the NUL is listed; the external copy after it stays",
       user_path_is(std::string("C:\\ffmpeg\\bin\0D:\\tools", 22)), "D:\\tools\\ffmpeg.exe",
       kRemovalLines + Lines{"[OK] PATH already configured"},
       StoredPath{RegistryType::expand_sz, std::string("C:\\ffmpeg\\bin\0D:\\tools", 22)}},
      {"only the text before the NUL counts toward the limit",
       user_path_is(long_entries + std::string("\0tail", 5)), std::nullopt,
       too_long_lines(32754, 32768),
       StoredPath{RegistryType::expand_sz, long_entries + std::string("\0tail", 5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new environment for each row, so that refusals, deleted keys and log lines of one row
    // cannot reach the next.
    EmulatedApp env;
    Trovane& app = env.start();
    // Comes after the start, so the app starts on the default registry and only the PATH step
    // meets the row's refusals and odd values.
    c.setup(env);
    app.external_ffmpeg_path = c.external_ffmpeg_path;
    // Read after the setup, which may itself change the machine PATH. The result is dereferenced
    // unchecked, so every row must leave that value in place.
    const std::string machine_before =
        env.windows.value(RegistryRoot::local_machine, platform::kMachineEnvironmentKey, "Path")
            ->text;

    app._configure_user_path(kBin);

    Lines expected{kStart};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    // The whole log is compared, so a surplus line, or one in another order, fails the row.
    EXPECT_EQ(env.window.log, expected);
    // Stays empty when there is no value, which keeps a missing PATH apart from one stored with
    // empty text, as in the REG_DWORD row.
    std::optional<StoredPath> stored;
    if (auto value = env.windows.value(RegistryRoot::current_user, kUserEnvironmentKey, "PATH")) {
      stored = StoredPath{value->type, value->text};
    }
    EXPECT_EQ(stored, c.user_path);
    // The machine PATH is never written.
    EXPECT_EQ(
        env.windows.value(RegistryRoot::local_machine, platform::kMachineEnvironmentKey, "Path")
            ->text,
        machine_before);
  }
}

}  // namespace
