/*
 * Runs commands through the emulated process runner and checks the exit code, the two output texts
 * and the way a run ended. The programs are small shell scripts or damaged files that put() stores
 * under .exe names on drive C:, so the Windows path in a command has to be turned into a host file
 * before anything starts. A command that cannot start is reported in the result, with exit code -1
 * and a Windows message in err, and not by an exception. Bare program names and DLLs are also
 * looked up through the process path, which a test can replace with set_process_path() before the
 * run.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "tests/platform/emulated/emulated_fixture.h"

namespace {

using namespace std::chrono_literals;

// $0 gives the path the script was started under and $@ its arguments, so one output line proves
// both. The line on standard error shows that the two streams stay apart.
const std::string kScript = "#!/bin/sh\necho \"ffmpeg version 7.1 ($0)\" \"$@\"\necho err >&2\n";

class EmulatedProcessesTest : public EmulatedTest {
 protected:
  platform::ProcessResult run(std::vector<std::string> cmd) {
    return windows.processes().run(cmd, 5s);
  }
  void expect_failure(const std::vector<std::string>& cmd, const std::string& message) {
    const auto result = run(cmd);
    EXPECT_EQ(result.exit_code, -1) << cmd[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message) << cmd[0];
  }
};

TEST_F(EmulatedProcessesTest, RunsAScriptExeByItsWindowsPath) {
  const auto host = put("C:\\ffmpeg\\bin\\ffmpeg.exe", kScript);  // no exec bit, as on Windows
  // One file named three ways: in full, with forward slashes and other case but no .exe, and with
  // no drive letter, which resolves to C:.
  for (const char* program :
       {"C:\\ffmpeg\\bin\\ffmpeg.exe", "c:/FFMPEG/bin/ffmpeg", "\\ffmpeg\\bin\\FFMPEG.EXE"}) {
    const auto result = run({program, "-version"});
    EXPECT_EQ(result.exit_code, 0) << program << ": " << result.err;
    // host is the path put() returned, so $0 must have the spelling on disk even when the command
    // used another case.
    EXPECT_EQ(result.out, "ffmpeg version 7.1 (" + host.string() + ") -version\n") << program;
    EXPECT_EQ(result.err, "err\n");
  }
}

TEST_F(EmulatedProcessesTest, FindsABareNameInTheProcessPath) {
  put("C:\\Tools\\ffmpeg.exe", kScript);
  // The first four entries cannot yield the program: a folder that does not exist, another drive,
  // a network share and a name with a forbidden character. The search has to pass over them and
  // still reach the last, whose case differs from the folder put() made.
  windows.set_process_path(
      {"C:\\missing", "D:\\elsewhere", "\\\\server\\share", "C:\\bad|name", "c:\\tools"});
  const auto result = run({"ffmpeg", "-version"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with("ffmpeg version 7.1")) << result.out;

  windows.set_process_path({"C:\\missing"});
  expect_failure({"ffmpeg", "-version"}, "The system cannot find the file specified.");
}

TEST_F(EmulatedProcessesTest, DefaultPathIsTheRegistryPathAtOpening) {
  // The user's WindowsApps folder comes from %USERPROFILE% in the user PATH, System32 from
  // %SystemRoot% in the machine's.
  put("C:\\Users\\" + windows.user_name() + "\\AppData\\Local\\Microsoft\\WindowsApps\\user.exe",
      kScript);
  put("C:\\Windows\\System32\\machine.exe", kScript);
  // Opening the same root again builds the process path from the stored registry;
  // set_process_path() is not called here.
  platform::emulated::EmulatedWindows reopened(windows.root());
  EXPECT_EQ(reopened.processes().run({"user"}, 5s).exit_code, 0);
  EXPECT_EQ(reopened.processes().run({"machine.exe"}, 5s).exit_code, 0);

  // A PATH written afterwards does not reach the running tool.
  put("C:\\later\\later.exe", kScript);
  reopened.registry().write_expand_sz(platform::RegistryRoot::current_user, "Environment", "PATH",
                                      "C:\\later");
  EXPECT_EQ(reopened.processes().run({"later"}, 5s).exit_code, -1);
  platform::emulated::EmulatedWindows after(windows.root());
  EXPECT_EQ(after.processes().run({"later"}, 5s).exit_code, 0);
}

TEST_F(EmulatedProcessesTest, RefusesWhatWindowsCannotRun) {
  // The length is given because the bytes contain NULs; without it the string would end after
  // three bytes.
  put("C:\\bin\\real.exe", std::string("MZ\x90\0\3\0\0\0", 8));
  put("C:\\bin\\empty.exe", "");
  put("C:\\bin\\broken.exe", "#!/no/such/interpreter\n");
  std::filesystem::create_directories(windows.host_path("C:\\bin\\folder.exe"));
  expect_failure({"C:\\bin\\real.exe"}, "%1 is not a valid Win32 application.");
  expect_failure({"C:\\bin\\empty.exe"}, "%1 is not a valid Win32 application.");
  // The script exists but its interpreter does not, which gives the same message as a missing
  // file.
  expect_failure({"C:\\bin\\broken.exe"}, "The system cannot find the file specified.");
  expect_failure({"C:\\bin\\missing.exe"}, "The system cannot find the file specified.");
  expect_failure({"C:\\nobin\\missing.exe"}, "The system cannot find the file specified.");
  expect_failure({"C:\\bin\\folder.exe"}, "Access is denied.");
  // Here the message names the path, while the missing folder on C: above still counted as a
  // missing file.
  expect_failure({"D:\\bin\\x.exe"}, "The system cannot find the path specified.");
  expect_failure({""}, "The parameter is incorrect.");
  expect_failure({"missing-everywhere"}, "The system cannot find the file specified.");
}

// A script that names its DLLs runs only when the loader finds each of them: beside it, in the
// system folders or through the PATH; else it ends with STATUS_DLL_NOT_FOUND, printing nothing.
TEST_F(EmulatedProcessesTest, TheLoaderLooksForTheDllsAProgramImports) {
  const std::string program = "C:\\ffmpeg\\bin\\ffmpeg.exe";
  // The imports stand in a shell comment, so the script itself runs the same with or without the
  // DLLs; only the emulated loader can stop it.
  put(program, "#!/bin/sh\n# imports: avcodec-62.dll  avutil-60.dll\necho started\n");
  windows.set_process_path({"C:\\Missing", "C:\\Libraries"});
  const auto missing = run({program, "-version"});
  // The status constant has its top bit set and exit_code is signed, so the cast lets the same 32
  // bits compare equal.
  EXPECT_EQ(static_cast<unsigned>(missing.exit_code), platform::kStatusDllNotFound);
  EXPECT_EQ(missing.end, platform::ProcessEnd::exited);
  EXPECT_EQ(missing.out, "");

  put("C:\\ffmpeg\\bin\\AVCODEC-62.dll");
  EXPECT_EQ(static_cast<unsigned>(run({program}).exit_code), platform::kStatusDllNotFound)
      << "one of two is not enough";
  for (const char* place : {"C:\\Windows\\System32\\avutil-60.dll", "C:\\Windows\\avutil-60.dll",
                            "C:\\Libraries\\avutil-60.dll"}) {
    const auto host = put(place);
    const auto found = run({program});
    EXPECT_EQ(found.exit_code, 0) << place << ": " << found.err;
    EXPECT_EQ(found.out, "started\n") << place;
    // Removed before the next round, so each place has to supply the DLL on its own.
    std::filesystem::remove(host);
  }
  // A folder of the DLL's name is no DLL.
  std::filesystem::create_directories(windows.host_path("C:\\Windows\\avutil-60.dll"));
  EXPECT_EQ(static_cast<unsigned>(run({program}).exit_code), platform::kStatusDllNotFound);
}

TEST_F(EmulatedProcessesTest, TellsHowEachRunEnded) {
  put("C:\\bin\\exits.exe", "#!/bin/sh\nexit 3\n");
  // exec replaces the shell, so the process that gets stopped is the sleep itself.
  put("C:\\bin\\hangs.exe", "#!/bin/sh\nexec sleep 30\n");
  const auto exited = run({"C:\\bin\\exits.exe"});
  EXPECT_EQ(exited.exit_code, 3);
  EXPECT_EQ(exited.end, platform::ProcessEnd::exited);
  EXPECT_EQ(run({"C:\\bin\\missing.exe"}).end, platform::ProcessEnd::failed);
  const auto hung = windows.processes().run({"C:\\bin\\hangs.exe"}, 200ms);
  EXPECT_EQ(hung.end, platform::ProcessEnd::timed_out);
  EXPECT_EQ(hung.exit_code, -1);
}

TEST_F(EmulatedProcessesTest, NeverThrowsForAnEmptyCommand) {
  // Bypasses expect_failure(), which would read cmd[0] of an empty vector. The answer is the same
  // as for an empty program name.
  const auto result = windows.processes().run({}, 1s);
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(result.err, "The parameter is incorrect.");
}

}  // namespace
