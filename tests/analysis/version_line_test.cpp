/*
 * Runs sample program outputs through find_version_line and expects the first line that holds
 * "ffmpeg version" in whatever case, trimmed of white space at both ends, or nullopt when no line
 * does.
 */
#include "analysis/version_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(VersionLine, FirstMatchingLineInAnyCaseTrimmed) {
  struct Case {
    const char* output;
    std::optional<std::string> line;
  } cases[] = {
      {"ffmpeg version 8.1 Copyright (c) 2000-2025\nbuilt with gcc\n",
       "ffmpeg version 8.1 Copyright (c) 2000-2025"},
      {"  FFmpeg Version n8.1-latest  \n", "FFmpeg Version n8.1-latest"},
      {"banner\nthis is FFMPEG VERSION 7\nffmpeg version 8\n", "this is FFMPEG VERSION 7"},
      {"ffmpeg version 6.0", "ffmpeg version 6.0"},
      {"\n\n\tffmpeg version x\r\n", "ffmpeg version x"},
      {"ffprobe version 8.1\nlibavutil 60\n", std::nullopt},
      {"ffmpeg  version 8.1\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
  };
  // The two words must be exactly one blank apart, so the row with two blanks expects nullopt.
  for (const auto& c : cases) EXPECT_EQ(analysis::find_version_line(c.output), c.line) << c.output;
}
