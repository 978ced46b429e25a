// The archive's SHA-256 against the publisher's list, with the archive and the list served for
// real: a match, a mismatch, and every way the list can fail to say anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "install/download/republish.h"
#include "tests/install/download/download_fixture.h"
#include "tests/support/published_checksums.h"

namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr const char* kVerifying = "[*] Verifying SHA-256 checksum...";
constexpr const char* kMatches = "[OK] SHA-256 matches the published checksum";
constexpr const char* kNoChecksum = "[WARNING] No published checksum: ";

const std::string kArchive = "ffmpeg-test.zip";
const std::string kArchiveBytes = HttpsServer::body(300000);

void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Lines for other files after `head`, up to exactly `size` bytes.
std::string padded_list(const std::string& head, std::size_t size) {
  std::string list = head;
  const std::string filler = std::string(64, '0') + "  another-build-of-ffmpeg.zip\n";
  while (list.size() + filler.size() <= size) list += filler;
  return list + std::string(size - list.size(), '\n');
}

class ChecksumCheck : public DownloadTest {
 protected:
  static void SetUpTestSuite() {
    DownloadTest::SetUpTestSuite();
    const auto root = server().serve_root();
    write_file(root / kArchive, kArchiveBytes);
    write_file(root / "other.zip", "another file");
    write_checksum_list(root, {"other.zip", kArchive}, "good.sha256");

    const std::string digest = sha256_hex(kArchiveBytes);
    const std::string other = std::string(64, 'e') + "  other.zip\n";
    write_file(root / "upper.sha256", other + upper(digest) + "  " + kArchive + "\n");
    write_file(root / "star.sha256", other + digest + " *" + kArchive + "\r\n");
    write_file(root / "unnamed.sha256", other);
    const std::string line = digest + "  " + kArchive + "\n";
    write_file(root / "1mb.sha256", padded_list(line, 1048576));
    write_file(root / "big.sha256", padded_list(line, 1048577));
    write_file(root / "binary.sha256", line + std::string("\0\x01\x02", 3));
    // BOM, old Mac line ends, "./" and a trailing tab: sha256sum -c finds the archive all the same.
    write_file(root / "forms.sha256", "\xEF\xBB\xBF" + other.substr(0, other.size() - 1) + "\r" +
                                          digest + "  ./" + kArchive + "\t\r");
    write_file(root / "twice.sha256", line + other + sha256_hex("x") + "  " + kArchive + "\n");
    write_file(root / "wrong.sha256", sha256_hex("not the archive") + "  " + kArchive + "\n");
  }

  static std::string list(const std::string& name_and_query) {
    return server().url("/files/" + name_and_query);
  }

  // Runs the download step with the list at `list_url`; gives its result, with the log holding
  // the check's lines only (from the empty line before them).
  bool check(const std::string& list_url, std::chrono::milliseconds timeout = 20s) {
    Trovane::Settings settings = settings_for(server().url("/files/" + kArchive));
    settings.checksum_url = list_url;
    settings.download_timeout = timeout;
    const bool verified = download_and_verify(settings);
    auto& lines = emulated.window.log;
    const auto verifying = std::find(lines.begin(), lines.end(), kVerifying);
    EXPECT_NE(verifying, lines.end()) << log_text();
    if (verifying != lines.end()) lines.erase(lines.begin(), verifying - 1);
    return verified;
  }
};

// The digest is taken from the bytes as they are written, however the body came.
TEST_F(ChecksumCheck, DigestOfTheArchiveAsReceived) {
  for (const char* query : {"", "?length=none", "?chunked", "?length=none&close=abrupt"}) {
    SCOPED_TRACE(query);
    std::string sha256;
    ASSERT_TRUE(download(settings_for(list(kArchive + query)), &sha256)) << log_text();
    EXPECT_EQ(sha256, sha256_hex(kArchiveBytes));
    EXPECT_EQ(sha256, sha256_hex(archive_content()));
  }
  std::string sha256;
  ASSERT_TRUE(download(settings_for(server().url("/bytes/0")), &sha256)) << log_text();
  EXPECT_EQ(sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(ChecksumCheck, PublishedDigestMatches) {
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"as sha256sum writes it", list("good.sha256")},
      {"upper-case hex", list("upper.sha256")},
      {"binary mark and CRLF", list("star.sha256")},
      {"byte-order mark, CR line ends, ./ and a trailing tab", list("forms.sha256")},
      {"a list of exactly 1 MB", list("1mb.sha256")},
      {"the same without its length", list("1mb.sha256?length=none")},
      {"behind a redirect", server().url_by_address("/redirect?to=" + list("good.sha256"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(check(c.url));
    EXPECT_THAT(log(), ElementsAre("", kVerifying, kMatches));
    EXPECT_TRUE(archive_exists());
  }
}

// Without a usable list the install goes on: the ZIP check and its CRCs still guard it.
TEST_F(ChecksumCheck, NoPublishedDigestOnlyWarns) {
  const struct {
    const char* name;
    std::string url;
    std::chrono::milliseconds timeout;
    Matcher<std::string> warning;
  } cases[] = {
      {"the list does not name the archive", list("unnamed.sha256"), 20s,
       std::string(kNoChecksum) + "the list does not name ffmpeg-test.zip"},
      {"two digests for the archive", list("twice.sha256"), 20s,
       std::string(kNoChecksum) + "the list gives two different digests for ffmpeg-test.zip"},
      {"no list", list("missing.sha256"), 20s,
       std::string(kNoChecksum) + "HTTP Error 404: Not Found"},
      {"larger than 1 MB, announced", list("big.sha256"), 20s,
       std::string(kNoChecksum) + "the list is larger than 1 MB"},
      {"larger than 1 MB, unannounced", list("big.sha256?length=none"), 20s,
       std::string(kNoChecksum) + "the list is larger than 1 MB"},
      {"not text", list("binary.sha256"), 20s, std::string(kNoChecksum) + "the list is not text"},
      {"server stalls before its answer", list("good.sha256?headers=stall"), 2s,
       std::string(kNoChecksum) + "timeout after 2 seconds"},
      {"server stalls in the body", list("good.sha256?stall=70"), 2s,
       std::string(kNoChecksum) + "timeout after 2 seconds"},
      {"a server the trust does not cover", server().unknown_ca_url("/files/good.sha256"), 20s,
       AllOf(StartsWith(kNoChecksum), HasSubstr("unable to get local issuer certificate"))},
      {"endless redirects", server().url("/loop"), 20s,
       AllOf(StartsWith(kNoChecksum), HasSubstr("10"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(check(c.url, c.timeout));
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.timeout + 5s);
    EXPECT_THAT(log(), ElementsAre("", kVerifying, c.warning));
    EXPECT_TRUE(archive_exists());
  }
}

// The list is fetched again after a wait; neither it nor the archive has changed since, so the
// mismatch is reported then.
TEST_F(ChecksumCheck, MismatchDeletesTheArchive) {
  EXPECT_FALSE(check(list("wrong.sha256")));
  EXPECT_THAT(log(), ElementsAre("", kVerifying, install::republish_line(10ms),
                                 "[X] SHA-256 mismatch: the download is not the published file",
                                 "    Expected: " + sha256_hex("not the archive"),
                                 "    Received: " + sha256_hex(kArchiveBytes)));
  EXPECT_FALSE(archive_exists());
  EXPECT_TRUE(emulated.windows.files().exists(work_folder));
  EXPECT_THAT(work_folder_names(), IsEmpty());
}

}  // namespace
