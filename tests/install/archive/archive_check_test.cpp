#include "install/archive/archive_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using install::find_end_of_central_directory;

// An end record with `comment_length` in its field, followed by `comment`.
std::string end_record(std::uint16_t comment_length, const std::string& comment = "") {
  std::string record = "PK\x05\x06" + std::string(16, '\0');
  record += static_cast<char>(comment_length & 0xFF);
  record += static_cast<char>(comment_length >> 8);
  return record + comment;
}

TEST(ArchiveCheck, ShowsMegabytesWithOneDecimal) {
  struct Case {
    std::uint64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0.0"},
      {10 * 1048576 - 1, "10.0"},
      {10 * 1048576, "10.0"},
      {1048576 + 52429, "1.1"},  // 1.05000019...
      {1048576 + 52428, "1.0"},  // 1.04999924...
      {123456789, "117.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(install::format_mb(c.bytes), c.shown) << c.bytes;
}

TEST(ArchiveCheck, TenMegabytesIsTheMinimum) {
  EXPECT_EQ(install::MIN_ARCHIVE_BYTES, 10u * 1048576u);
}

TEST(ArchiveCheck, FindsTheEndRecordOnlyWhereTheFormatPlacesIt) {
  const std::string data(100, 'x');
  const std::string comment(65535, 'c');
  struct Case {
    const char* what;
    std::string tail;
    std::optional<std::size_t> at;
  } cases[] = {
      {"record at the very end", data + end_record(0), 100},
      {"record alone (an empty archive)", end_record(0), 0},
      {"followed by its comment", data + end_record(5, "hello"), 100},
      {"followed by the longest comment", end_record(65535, comment), 0},
      {"comment shorter than declared", data + end_record(6, "hello"), std::nullopt},
      {"comment longer than declared", data + end_record(4, "hello"), std::nullopt},
      {"signature inside the data only", "PK\x05\x06" + data, std::nullopt},
      {"too short for a record", "PK\x05\x06", std::nullopt},
      {"empty file", "", std::nullopt},
      {"no signature at all", std::string(5000, '\0'), std::nullopt},
      // The search runs from the end, as ZIP readers do: a comment that ends with a record
      // of its own is read as that record.
      {"record ending the comment", data + end_record(22, end_record(0)), 122},
      {"record inside the comment", data + end_record(26, end_record(0) + "tail"), 100},
      {"bytes after the record", end_record(0) + "junk", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_end_of_central_directory(c.tail), c.at) << c.what;
}

}  // namespace
