// The embedded icon is a complete ICO file of six 32-bit PNG images.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/base64.h"
#include "app/trovane.h"
#include "platform/winpath.h"

namespace {

std::uint32_t le(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(data.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

std::uint32_t be32(const std::string& data, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(data.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

TEST(IconData, IsABlockOfBase64LinesEndingInFill) {
  ASSERT_GE(ICON_DATA.size(), 2u);
  EXPECT_EQ(ICON_DATA.front(), '\n');
  EXPECT_EQ(ICON_DATA.back(), '\n');
  EXPECT_EQ(ICON_DATA[ICON_DATA.size() - 2], '=');
}

TEST(IconData, DecodesToAnIcoOfSixPngImages) {
  const std::string ico = base64_decode(platform::winpath::trim(ICON_DATA));
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(le(ico, 0, 2), 0u);  // reserved
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(le(ico, 4, 2), 6u);

  const std::uint32_t sizes[] = {16, 32, 48, 64, 128, 256};
  const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
  std::size_t end_of_previous = 6 + 6 * 16;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("image " + std::to_string(sizes[i]));
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    const std::uint32_t side = sizes[i] == 256 ? 0 : sizes[i];
    EXPECT_EQ(le(ico, entry, 1), side);      // width
    EXPECT_EQ(le(ico, entry + 1, 1), side);  // height
    EXPECT_EQ(le(ico, entry + 2, 1), 0u);    // no palette
    EXPECT_EQ(le(ico, entry + 4, 2), 1u);    // planes
    EXPECT_EQ(le(ico, entry + 6, 2), 32u);   // bits per pixel
    const std::uint32_t length = le(ico, entry + 8, 4);
    const std::uint32_t offset = le(ico, entry + 12, 4);
    // The images follow the directory one after the other, inside the file.
    EXPECT_EQ(offset, end_of_previous);
    ASSERT_LE(std::uint64_t{offset} + length, ico.size());
    end_of_previous = offset + length;

    const std::string png = ico.substr(offset, length);
    ASSERT_GE(png.size(), 8u + 25);
    EXPECT_EQ(png.substr(0, 8), png_signature);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), sizes[i]);
    EXPECT_EQ(be32(png, 20), sizes[i]);
    EXPECT_EQ(le(png, 24, 1), 8u);  // 8 bits per channel
    EXPECT_EQ(le(png, 25, 1), 6u);  // red, green, blue and alpha: 32 bits per pixel
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }
  EXPECT_EQ(end_of_previous, ico.size());
}

}  // namespace
