/*
 * Sends one real settings-change broadcast to the top-level windows and checks that the call does
 * not throw.
 */
#include <gtest/gtest.h>

#include "platform/win32/win32_broadcast.h"

namespace {

TEST(BroadcastTest, AnnouncesAnEnvironmentChangeToAllWindows) {
  platform::win32::Win32Broadcast broadcast;
  // HWND_BROADCAST, WM_SETTINGCHANGE, SMTO_ABORTIFHUNG, five seconds.
  EXPECT_NO_THROW(broadcast.send_message_timeout(0xFFFF, 0x001A, 0, "Environment", 2, 5000));
}

}  // namespace
