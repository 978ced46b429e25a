// The publisher's checksum list: where it is and how a line names a file.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/trovane.h"
#include "install/download/checksum_list.h"

namespace {

using install::published_sha256;

const std::string kLower = "4f7c1a0b9e2d3c5a6b8f0e1d2c3b4a5968778695a4b3c2d1e0f9e8d7c6b5a493";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ChecksumList, AddressAndFileNameOfTheArchive) {
  struct Case {
    const char* download_url;
    const char* list_url;
    const char* file_name;
  } cases[] = {
      {"https://github.com/o/r/releases/download/latest/ffmpeg-n8.1.zip",
       "https://github.com/o/r/releases/download/latest/checksums.sha256", "ffmpeg-n8.1.zip"},
      {"https://localhost:8443/files/ffmpeg.zip", "https://localhost:8443/files/checksums.sha256",
       "ffmpeg.zip"},
      {"https://h/a/b.zip?token=x#part", "https://h/a/checksums.sha256", "b.zip"},
      {"https://h/a/", "https://h/a/checksums.sha256", ""},
      {"https://h/x.zip", "https://h/checksums.sha256", "x.zip"},
      {"https://h", "https://h/checksums.sha256", ""},
      {"https://h?q=/x", "https://h/checksums.sha256", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.download_url);
    EXPECT_EQ(install::checksum_list_url(c.download_url), c.list_url);
    EXPECT_EQ(install::url_file_name(c.download_url), c.file_name);
  }
  EXPECT_EQ(Trovane::CHECKSUM_URL,
            "https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/checksums.sha256");
  EXPECT_EQ(install::url_file_name(Trovane::DOWNLOAD_URL),
            "ffmpeg-n8.1-latest-win64-gpl-shared-8.1.zip");
}

TEST(ChecksumList, DigestOfTheNamedFile) {
  const std::string other = std::string(64, 'a') + "  ffmpeg-other.zip\n";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string list;
    std::optional<std::string> digest;
  } cases[] = {
      {"two spaces", other + kLower + "  f.zip\n", kLower},
      {"binary mark", kLower + " *f.zip\n", kLower},
      {"upper-case hex", upper(kLower) + "  f.zip\n", kLower},
      {"CRLF line ends", other + kLower + "  f.zip\r\n", kLower},
      {"CR line ends", "x\r" + kLower + "  f.zip\r" + other, kLower},
      {"last line without its end", other + kLower + "  f.zip", kLower},
      {"byte-order mark before the line", bom + kLower + "  f.zip\n", kLower},
      {"./ before the name", kLower + "  ./f.zip\n", kLower},
      {"./ and the binary mark", kLower + " *././f.zip\n", kLower},
      {"trailing spaces and tabs", kLower + "  f.zip \t \r\n", kLower},
      {"the same digest twice", kLower + "  f.zip\n" + upper(kLower) + "  ./f.zip\n", kLower},
      {"two different digests", kLower + "  f.zip\n" + other + std::string(64, 'b') + "  f.zip\n",
       std::nullopt},
      {"not named", other, std::nullopt},
      {"empty list", "", std::nullopt},
      {"byte-order mark alone", bom, std::nullopt},
      {"byte-order mark inside the list", other + bom + kLower + "  f.zip\n", std::nullopt},
      {"another file ending in the name", kLower + "  xf.zip\n", std::nullopt},
      {"the name in another folder", kLower + "  bin/f.zip\n", std::nullopt},
      {"a blank before the name", kLower + "   f.zip\n", std::nullopt},
      {"one space only", kLower + " f.zip\n", std::nullopt},
      {"63 digits", kLower.substr(1) + "  f.zip\n", std::nullopt},
      {"65 digits", kLower + "0  f.zip\n", std::nullopt},
      {"not hex", "g" + kLower.substr(1) + "  f.zip\n", std::nullopt},
      {"a tab before the name", kLower + "\tf.zip\n", std::nullopt},
      {"digest without a name", kLower + "  \n", std::nullopt},
      {"digest with ./ alone", kLower + "  ./\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const install::ListedDigest listed = published_sha256(c.list, "f.zip");
    EXPECT_EQ(listed.sha256, c.digest);
    EXPECT_EQ(listed.conflicting, std::string_view(c.name) == "two different digests");
  }
}

TEST(ChecksumList, TextOrNot) {
  EXPECT_TRUE(install::is_text(kLower + "  ffmpeg.zip\r\n\tnote: ünïcödé\n"));
  EXPECT_TRUE(install::is_text(""));
  for (const std::string& bytes : {std::string("PK\x03\x04", 4), std::string("a\0b", 3),
                                   std::string("a\x1b[0m"), std::string("\x7f")}) {
    EXPECT_FALSE(install::is_text(bytes)) << bytes;
  }
}

}  // namespace
