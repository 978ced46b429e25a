// The uninstall in the Qt window (offscreen): the worker's "Confirm Deletion" is asked on the
// GUI thread as a modal question while the buttons stay disabled and the worker waits.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/qt_app.h"

namespace {

bool has_line(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(UninstallWindow, ConfirmDeletionIsAskedWhileTheWorkerWaits) {
  QtApp qt;
  qt.env.put("C:\\ffmpeg\\notes.txt", "my notes");
  qt.env.set_user_path("C:\\ffmpeg\\bin");
  qt.env.windows.offer_broadcast();
  qt.start();
  ASSERT_TRUE(qt.wait_for_log("Analysis complete."));

  qt.answers = {true, true};
  QTest::mouseClick(qt.button("uninstall_btn"), Qt::LeftButton);
  ASSERT_TRUE(qt.wait_until_idle());

  const auto boxes = qt.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Confirm Uninstall");
  EXPECT_TRUE(boxes[0].buttons_enabled);
  EXPECT_FALSE(boxes[0].progress_running);

  EXPECT_EQ(boxes[1].title, "Confirm Deletion");
  EXPECT_TRUE(boxes[1].question);
  EXPECT_EQ(boxes[1].text,
            "The folder C:\\ffmpeg doesn't look like a standard FFmpeg installation.\n\nIt may "
            "contain your personal files.\n\nAre you sure you want to delete it?");
  EXPECT_FALSE(boxes[1].buttons_enabled);
  EXPECT_TRUE(boxes[1].progress_running);
  // The worker stood at the question: its last line was the warning before it.
  EXPECT_EQ(boxes[1].last_log_line, "    Expected: C:\\ffmpeg\\bin\\ffmpeg.exe");

  // The worker went on with the user's "Yes": only an answer it waited for deletes the folder.
  const auto log = qt.log();
  EXPECT_TRUE(has_line(log, "[OK] Folder deleted"));
  EXPECT_TRUE(has_line(log, "[OK] Removed: C:\\ffmpeg\\bin"));
  EXPECT_FALSE(std::filesystem::exists(qt.env.windows.host_path("C:\\ffmpeg")));
  EXPECT_TRUE(qt.buttons_enabled());
  EXPECT_FALSE(qt.progress_running());
}

}  // namespace
