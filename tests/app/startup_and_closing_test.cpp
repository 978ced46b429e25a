// Start-up and closing of the application object: title, size, the temporary icon file and
// its two warnings, the first analysis 100 ms after start, and the close question while busy.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "app/base64.h"
#include "platform/winpath.h"
#include "tests/support/emulated_app.h"

namespace {

using namespace std::chrono_literals;

// Compared as a whole, so the blank lines between the sentences count too.
const char* const kCloseText =
    "Installation/Uninstallation is in progress.\n\n"
    "Closing now may leave your system in an incomplete state.\n\n"
    "Are you sure you want to close?";

// Starting the app is left to each test, because some must arrange a failure before the icon is
// written. GoogleTest builds a new fixture for each test, so env is new each time.
class StartupAndClosing : public ::testing::Test {
 protected:
  std::string icon_file() {
    return platform::winpath::join(env.system().files.temp_folder(), "trovane_icon.ico");
  }
  // Reads through the host path, past the emulated file layer, and in binary so that no byte is
  // translated. A file that cannot be opened gives an empty string.
  std::string host_content(const std::string& windows_path) {
    std::ifstream in(env.windows.host_path(windows_path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool icon_exists() { return env.system().files.exists(icon_file()); }

  EmulatedApp env;
};

TEST_F(StartupAndClosing, SetsUpTheWindowAndWritesTheIcon) {
  Trovane& app = env.start();
  EXPECT_EQ(env.window.title, "Trovane v2.3.1");
  EXPECT_EQ(env.window.width, 550);
  EXPECT_EQ(env.window.height, 600);
  EXPECT_TRUE(env.window.widgets_created);
  EXPECT_TRUE(env.window.style_fonts_set);
  ASSERT_EQ(app.icon_path, icon_file());
  // The window is given the native form of the path, while app.icon_path keeps the Windows form.
  EXPECT_EQ(env.window.icon_file, env.system().files.native_path(icon_file()));
  EXPECT_EQ(host_content(icon_file()), base64_decode(platform::winpath::trim(ICON_DATA)));
  EXPECT_TRUE(env.console.lines().empty());
  // The event loop has not run yet, so these are the values before the first analysis.
  EXPECT_FALSE(app.is_processing);
  EXPECT_FALSE(app.ffmpeg_path || app.ffmpeg_version || app.external_ffmpeg_path);
  EXPECT_FALSE(app.path_configured);
  EXPECT_TRUE(app.found_locations.empty());
}

TEST_F(StartupAndClosing, ReplacesAnIconFileLeftBehind) {
  env.start();
  env.app.reset();  // ended without closing: the file stays behind
  // Without a file left over, the second start would only repeat the plain first one.
  ASSERT_TRUE(icon_exists());
  env.start();
  EXPECT_EQ(host_content(icon_file()), base64_decode(platform::winpath::trim(ICON_DATA)));
  EXPECT_TRUE(env.console.lines().empty());
}

TEST_F(StartupAndClosing, RunsTheFirstAnalysisFromTheEventLoop) {
  // The clock is read before start, so building the app can only lengthen the measured time. A
  // slow machine cannot fail the 100 ms lower bound.
  const auto started = std::chrono::steady_clock::now();
  env.start();
  EXPECT_TRUE(env.window.log.empty()) << "the constructor does not wait for the analysis";
  EXPECT_EQ(env.window.status_text, "Checking...");
  ASSERT_TRUE(env.window.run_until([&] { return !env.window.log.empty(); }, 10s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  // run_until returns at the first log line; the rest of the analysis must run before its last
  // line can be checked.
  env.window.run_pending();
  EXPECT_EQ(env.window.log.back(), "Analysis complete.");
  EXPECT_EQ(env.window.status_text, "Not Installed");
}

TEST_F(StartupAndClosing, AnIconTheWindowRefusesIsAWarning) {
  // The icon is handed over during start, so the refusal must be set before it.
  env.window.refuse_icon = true;
  Trovane& app = env.start();
  EXPECT_EQ(env.console.lines(),
            std::vector<std::string>{"Warning: Could not set window icon: the icon was refused"});
  EXPECT_EQ(app.icon_path, icon_file());
  EXPECT_TRUE(icon_exists());
}

TEST_F(StartupAndClosing, AnIconFileThatCannotBeWrittenIsAWarning) {
  // The file must exist before it can be made read-only, and it is closed so that only the
  // attribute stands in the way of writing.
  env.system().files.create_file(icon_file())->close();
  env.windows.set_read_only(icon_file());
  Trovane& app = env.start();
  const auto lines = env.console.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Warning: Could not set window icon: ")) << lines[0];
  EXPECT_NE(lines[0].find("trovane_icon.ico"), std::string::npos) << lines[0];
  EXPECT_TRUE(env.window.icon_file.empty()) << "the window is left without an icon";
  // The chosen path is kept, and closing still tries to delete it.
  EXPECT_EQ(app.icon_path, icon_file());
  env.app->_on_closing();
  EXPECT_TRUE(env.window.destroyed);
}

TEST_F(StartupAndClosing, ClosingWhileIdleClosesAtOnceAndDeletesTheIcon) {
  env.start();
  env.window.commands.close_request();
  EXPECT_TRUE(env.window.questions.empty());
  EXPECT_TRUE(env.window.destroyed);
  EXPECT_FALSE(icon_exists());
  EXPECT_TRUE(env.console.lines().empty());
}

TEST_F(StartupAndClosing, AnIconFileThatCannotBeDeletedIsAWarningAndTheWindowCloses) {
  env.start();
  // Held only now, since start has to write the file first.
  env.windows.hold_open(icon_file());
  env.window.commands.close_request();
  const auto lines = env.console.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Warning: Could not delete temporary icon file: ")) << lines[0];
  EXPECT_TRUE(env.window.destroyed);
}

TEST_F(StartupAndClosing, AnIconFileAlreadyGoneIsNoWarning) {
  env.start();
  env.system().files.remove_file(icon_file());
  env.window.commands.close_request();
  EXPECT_TRUE(env.console.lines().empty());
  EXPECT_TRUE(env.window.destroyed);
}

TEST_F(StartupAndClosing, ClosingWhileBusyAsksFirst) {
  // Each answer gets its own environment, because Yes destroys the window and deletes the icon.
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    EmulatedApp busy_env;
    Trovane& app = busy_env.start();
    app.is_processing = true;
    // Queued beforehand, as the question is asked and answered within close_request.
    busy_env.window.answers = {answer};
    busy_env.window.commands.close_request();
    ASSERT_EQ(busy_env.window.questions.size(), 1u);
    EXPECT_EQ(busy_env.window.questions[0].title, "Confirm Close");
    EXPECT_EQ(busy_env.window.questions[0].text, kCloseText);
    // No leaves the window and the icon file in place; Yes removes both.
    EXPECT_EQ(busy_env.window.destroyed, answer);
    EXPECT_EQ(busy_env.system().files.exists(*app.icon_path), !answer);
    EXPECT_TRUE(app.is_processing) << "closing does not end the busy state";
  }
}

}  // namespace
