#include "uninstall/path_removal.h"

#include <gtest/gtest.h>

TEST(PathRemoval, DropsOnlyExactEntriesAndKeepsTheRestAsStored) {
  struct Case {
    const char* value;
    const char* text;
    std::size_t removed;
  } cases[] = {
      {"C:\\a;C:\\ffmpeg\\bin;;C:\\b; C:\\ffmpeg\\bin", "C:\\a;;C:\\b", 2},
      {"C:\\ffmpeg\\bin", "", 1},
      {"\tC:\\ffmpeg\\bin  ;C:\\x", "C:\\x", 1},
      {";C:\\ffmpeg\\bin;", ";", 1},
      {" C:\\a ;C:\\ffmpeg\\bin; %TOOLS% ", " C:\\a ; %TOOLS% ", 1},
      {"c:\\ffmpeg\\bin", "c:\\ffmpeg\\bin", 0},
      {"C:\\FFmpeg\\bin;C:\\ffmpeg\\bin\\;C:/ffmpeg/bin",
       "C:\\FFmpeg\\bin;C:\\ffmpeg\\bin\\;C:/ffmpeg/bin", 0},
      {"\"C:\\ffmpeg\\bin\";D:\\ffmpeg\\bin", "\"C:\\ffmpeg\\bin\";D:\\ffmpeg\\bin", 0},
  };
  for (const auto& c : cases) {
    const auto result = uninstall::remove_path_entry(c.value, "C:\\ffmpeg\\bin");
    EXPECT_EQ(result.text, c.text) << c.value;
    EXPECT_EQ(result.removed, c.removed) << c.value;
  }
}
