// The download over several connections at once, against the real HTTPS test server: when the
// server allows it, what goes over the wire (counted on the server's side), every fallback to
// one connection, and failures in one of the ranges. The archive and its digest must be the
// file's in every case that succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/install/download/download_fixture.h"
#include "tests/support/published_checksums.h"

namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::uint64_t MB = 1048576;
constexpr std::uint64_t kSize = 40 * MB;
// The first byte of the third 4 MB block: a range of its own, not the first response's.
const std::string kThirdBlock = std::to_string(8 * MB);

std::string bytes_url(std::uint64_t size, const std::string& query) {
  return "/bytes/" + std::to_string(size) + "?" + query;
}

// Each connection held to 20 MB/s, well below the rate at which one connection keeps the file:
// the server of a long path, where more connections pay.
std::string paced_url(std::uint64_t size, const std::string& query) {
  return bytes_url(size, query + "&rate=" + std::to_string(20 * MB));
}

// The body that "ranges=replace" serves once the file is replaced.
std::string replaced_body(std::uint64_t size) {
  std::string body = HttpsServer::body(size);
  for (char& c : body) c = static_cast<char>(static_cast<unsigned char>(c) + 1);
  return body;
}

// What the server saw of one download.
struct Wire {
  std::vector<std::string> whole;   // requests without a range
  std::vector<std::string> ranges;  // requests for a range
  std::set<std::string> connections;
};

Wire wire_of(const std::vector<std::string>& requests) {
  Wire wire;
  const std::regex connection("X-Connection: (\\d+)");
  for (const std::string& request : requests) {
    if (!request.starts_with("GET ")) continue;  // a proxy's CONNECT
    (request.find("\r\nRange: ") == std::string::npos ? wire.whole : wire.ranges)
        .push_back(request);
    std::smatch match;
    if (std::regex_search(request, match, connection)) wire.connections.insert(match[1]);
  }
  return wire;
}

class DownloadRanges : public DownloadTest {
 protected:
  // Downloads `url`; expects success with the archive and its digest equal to `expected`.
  void expect_download(const Trovane::Settings& settings, const std::string& expected) {
    std::string sha256;
    ASSERT_TRUE(download(settings, &sha256)) << log_text();
    EXPECT_TRUE(archive_content() == expected);
    EXPECT_EQ(sha256, sha256_hex(expected));
    EXPECT_EQ(last_line(), "[OK] Download complete");
  }
  void expect_download(const std::string& path, const std::string& expected) {
    expect_download(settings_for(server().url(path)), expected);
  }
  Wire wire() const { return wire_of(requests_of_this_test()); }
};

TEST_F(DownloadRanges, SeveralConnectionsFetchTheFileInParts) {
  expect_download(paced_url(kSize, "ranges"), HttpsServer::body(kSize));
  const Wire seen = wire();
  ASSERT_EQ(seen.whole.size(), 1u);
  // The first response brings the first 4 MB block, late from its start; the other nine come as
  // ranges.
  EXPECT_EQ(seen.ranges.size(), 9u);
  EXPECT_THAT(seen.ranges, Each(HasSubstr("\r\nIf-Range: \"v1\"")));
  EXPECT_THAT(seen.ranges, Each(HasSubstr("\r\nAccept-Encoding: identity")));
  // The first connection and four for the ranges, each kept for block after block.
  EXPECT_GE(seen.connections.size(), 3u);
  EXPECT_LE(seen.connections.size(), 5u);

  // The bytes of all connections counted together, in the lines of one connection.
  const std::regex progress(R"(    Progress: \d+\.\d MB / 40\.0 MB \(\d+%\))");
  std::vector<std::string> lines(log().begin() + 1, log().end() - 1);
  EXPECT_GE(lines.size(), 8u);
  EXPECT_LE(lines.size(), 9u);
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, progress)) << line;
  EXPECT_EQ(lines.back(), "    Progress: 40.0 MB / 40.0 MB (100%)");
}

TEST_F(DownloadRanges, OneFastConnectionKeepsTheWholeFile) {
  // Fast next to a threshold of 1 MB/s even on a loaded machine or in a sanitizer build.
  Trovane::Settings settings = settings_for(server().url(bytes_url(kSize, "ranges")));
  settings.one_connection_bytes_per_second = MB;
  expect_download(settings, HttpsServer::body(kSize));
  const Wire seen = wire();
  EXPECT_EQ(seen.whole.size(), 1u);
  EXPECT_THAT(seen.ranges, IsEmpty());
  EXPECT_EQ(seen.connections.size(), 1u);
  EXPECT_EQ(log().end()[-2], "    Progress: 40.0 MB / 40.0 MB (100%)");
}

// Some servers send the first second at full speed and only then hold each connection back.
TEST_F(DownloadRanges, AConnectionThatSlowsDownIsJoinedByOthers) {
  expect_download(paced_url(kSize, "ranges&rate_after=" + std::to_string(12 * MB)),
                  HttpsServer::body(kSize));
  const Wire seen = wire();
  ASSERT_EQ(seen.whole.size(), 1u);
  EXPECT_THAT(seen.ranges, Not(IsEmpty()));
  EXPECT_GE(seen.connections.size(), 3u);
}

TEST_F(DownloadRanges, ALastModifiedDatePinsTheFileToo) {
  expect_download(paced_url(kSize, "ranges&validator=date"), HttpsServer::body(kSize));
  EXPECT_THAT(wire().ranges, AllOf(Not(IsEmpty()),
                                   Each(HasSubstr("\r\nIf-Range: Tue, 15 Dec 2026 10:00:00 GMT"))));
}

TEST_F(DownloadRanges, OneConnectionWhereTheServerDoesNotAllowParts) {
  const struct {
    const char* name;
    std::uint64_t size;
    const char* query;
  } cases[] = {
      {"no Accept-Ranges", kSize, "length=41943040"},
      {"a weak entity tag pins nothing", kSize, "ranges&validator=weak"},
      {"below 16 MB", 16 * MB - 1, "ranges"},
      {"no length", kSize, "ranges&length=none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emulated.window.log.clear();
    expect_download(bytes_url(c.size, c.query), HttpsServer::body(c.size));
    EXPECT_THAT(wire().ranges, IsEmpty());
  }
}

// A range answered otherwise than asked: one connection, the file whole and of one version.
TEST_F(DownloadRanges, ARangeAnsweredWronglyFallsBackToOneConnection) {
  for (const char* mode : {"ignore", "wrong"}) {
    SCOPED_TRACE(mode);
    expect_download(paced_url(kSize, std::string("ranges=") + mode), HttpsServer::body(kSize));
    EXPECT_THAT(wire().ranges, Not(IsEmpty()));
  }
}

TEST_F(DownloadRanges, AFileReplacedMidwayIsFetchedAgainFromItsStart) {
  expect_download(paced_url(kSize, "ranges=replace&file=a"), replaced_body(kSize));
  const Wire seen = wire();
  ASSERT_EQ(seen.whole.size(), 2u);
  EXPECT_THAT(seen.ranges, Not(IsEmpty()));
  EXPECT_EQ(requests_of_this_test().back(), seen.whole.back());
}

TEST_F(DownloadRanges, ThroughAProxy) {
  setenv("https_proxy", server().proxy().c_str(), 1);
  expect_download(paced_url(kSize, "ranges"), HttpsServer::body(kSize));
  unsetenv("https_proxy");
  EXPECT_EQ(wire().ranges.size(), 9u);
  EXPECT_THAT(requests_of_this_test(), ::testing::Contains(StartsWith("CONNECT localhost:")));
}

TEST_F(DownloadRanges, ARangeThatStallsTimesOut) {
  auto settings = settings_for(server().url(paced_url(kSize, "ranges&range_stall=" + kThirdBlock)));
  settings.download_timeout = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(download(settings));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(last_line(), "[X] Download timeout after 2 seconds");
  EXPECT_FALSE(archive_exists());
  EXPECT_THAT(work_folder_names(), IsEmpty());
}

TEST_F(DownloadRanges, ARangeCutShortFails) {
  EXPECT_FALSE(download(server().url(paced_url(kSize, "ranges&range_cut=" + kThirdBlock))));
  EXPECT_THAT(last_line(), StartsWith("[X] Download failed: "));
  EXPECT_FALSE(archive_exists());
  EXPECT_THAT(work_folder_names(), IsEmpty());
}

// A full disk while the blocks of the other connections go to the file: a failure of the
// download like any other, every connection stopped and the part written deleted.
TEST_F(DownloadRanges, AWriteThatFailsStopsEveryConnection) {
  std::atomic<int> writes{0};
  files.before = [&writes](const std::string& operation, const std::string&) {
    // Well past the first response's 4 MB, written in far smaller pieces.
    if (operation == "write" && ++writes > 40) {
      throw platform::Error(platform::ErrorKind::other, "There is not enough space on the disk.");
    }
  };
  EXPECT_FALSE(download(server().url(paced_url(kSize, "ranges"))));
  files.before = nullptr;
  EXPECT_EQ(last_line(), "[X] Download failed: There is not enough space on the disk.");
  EXPECT_FALSE(archive_exists());
  EXPECT_THAT(work_folder_names(), IsEmpty());
  EXPECT_GT(wire().ranges.size(), 0u);
}

}  // namespace
