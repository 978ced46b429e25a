#include "platform/error.h"

#include <gtest/gtest.h>

namespace {

TEST(Error, ATextHoldingANulIsShownWhole) {
  const std::string name("ffmpeg.exe\0.txt", 15);
  const platform::Error error(platform::ErrorKind::other, "create C:\\x\\" + name);
  EXPECT_STREQ(error.what(), "create C:\\x\\ffmpeg.exe\\x00.txt");
  EXPECT_STREQ(platform::with_context(error, "copy", name).what(),
               "copy ffmpeg.exe\\x00.txt: create C:\\x\\ffmpeg.exe\\x00.txt");
}

}  // namespace
