// The download over several connections at once, against the real HTTPS test server: when the
// server allows it, what goes over the wire (counted on the server's side), every fallback to
// one connection, and failures in one of the ranges. The archive and its digest must be the
// file's in every case that succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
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
// The blocks of the file as the download asks for them.
constexpr std::uint64_t kBlock = 2 * MB;
// The first byte of the fifth block: a range of its own, not the first response's.
const std::string kFifthBlock = std::to_string(4 * kBlock);
// The first byte of the fifteenth block: asked for only once the first connection's share is in
// and handed on (the window holds ten blocks after it).
constexpr std::uint64_t kLateBlock = 14 * kBlock;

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

// The query value, URL-encoded, of a path and query given to "/redirect?to=".
std::string encoded(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' ||
        c == '.') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// "Range: bytes=FIRST-", the start of a request for the part from `first`.
std::string range_from(std::uint64_t first) {
  return "\r\nRange: bytes=" + std::to_string(first) + "-";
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

  // A pause before a part is asked again that keeps the tests quick.
  Trovane::Settings quick_retries(const std::string& path) {
    Trovane::Settings settings = settings_for(server().url(path));
    settings.download_retry_pause = std::chrono::milliseconds(10);
    return settings;
  }

  // The requests of this test whose head holds each of `parts`.
  std::vector<std::string> requests_with(const std::vector<std::string>& parts) const {
    std::vector<std::string> found;
    for (const std::string& request : requests_of_this_test()) {
      bool all = true;
      for (const std::string& part : parts) all = all && request.find(part) != std::string::npos;
      if (all) found.push_back(request);
    }
    return found;
  }
};

TEST_F(DownloadRanges, SeveralConnectionsFetchTheFileInParts) {
  expect_download(paced_url(kSize, "ranges"), HttpsServer::body(kSize));
  const Wire seen = wire();
  ASSERT_EQ(seen.whole.size(), 1u);
  // The first response brings the first block, late from its start; the other nineteen come as
  // ranges.
  EXPECT_EQ(seen.ranges.size(), 19u);
  EXPECT_THAT(seen.ranges, Each(HasSubstr("\r\nIf-Range: \"v1\"")));
  EXPECT_THAT(seen.ranges, Each(HasSubstr("\r\nAccept-Encoding: identity")));
  // The first connection and up to five for the ranges, each kept for block after block.
  EXPECT_GE(seen.connections.size(), 3u);
  EXPECT_LE(seen.connections.size(), 6u);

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
  EXPECT_EQ(wire().ranges.size(), 19u);
  EXPECT_THAT(requests_of_this_test(), ::testing::Contains(StartsWith("CONNECT localhost:")));
}

TEST_F(DownloadRanges, ARangeThatStallsTimesOut) {
  auto settings = settings_for(server().url(paced_url(kSize, "ranges&range_stall=" + kFifthBlock)));
  settings.download_timeout = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(download(settings));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(last_line(), "[X] Download timeout after 2 seconds");
  EXPECT_FALSE(archive_exists());
  EXPECT_THAT(work_folder_names(), IsEmpty());
}

// The file's final address is signed for a few minutes: on a slow link a part asked later gets a
// 403. The download's address, followed anew, gives a fresh one, where the part is asked again;
// nothing already written is fetched twice.
TEST_F(DownloadRanges, AnExpiredAddressIsFollowedAnewAndThePartAskedAgain) {
  const std::string file =
      paced_url(kSize, "ranges&file=expired&range_fail=" + std::to_string(kLateBlock));
  expect_download(quick_retries("/redirect?sign&to=" + encoded(file)), HttpsServer::body(kSize));

  // One request for the file from its start: the first.
  EXPECT_THAT(wire().whole,
              ElementsAre(StartsWith("GET /redirect?sign"), StartsWith("GET /bytes/")));
  EXPECT_THAT(requests_with({range_from(0)}), IsEmpty());
  // The part refused at the address of the first response, then asked at a fresh one.
  const auto asked = requests_with({"GET /bytes/", range_from(kLateBlock)});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_THAT(asked[0], HasSubstr("&signature=1 HTTP/1.1"));
  EXPECT_THAT(asked[1], HasSubstr("&signature=2 HTTP/1.1"));
  EXPECT_EQ(requests_with({"GET /redirect?sign"}).size(), 2u);
}

// Three failures of one part are passed over; the fourth ends the download, with what failed.
TEST_F(DownloadRanges, APartIsTriedFourTimesAtMost) {
  const std::string part =
      std::to_string(kLateBlock) + "-" + std::to_string(kLateBlock + kBlock - 1);
  const struct {
    const char* status;
    int failures;
    bool completes;
  } cases[] = {{"503", 3, true}, {"429", 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string path = paced_url(
        kSize,
        "ranges&file=tries" + std::string(c.status) + "&range_fail=" + std::to_string(kLateBlock) +
            "&range_fail_times=" + std::to_string(c.failures) + "&range_fail_status=" + c.status);
    if (c.completes) {
      expect_download(quick_retries(path), HttpsServer::body(kSize));
    } else {
      EXPECT_FALSE(download(quick_retries(path)));
      EXPECT_EQ(last_line(), "[X] Network error: the bytes " + part +
                                 " failed 4 times; the last time: the server answered a "
                                 "request for bytes " +
                                 part + "/" + std::to_string(kSize) + " with status 429");
      EXPECT_FALSE(archive_exists());
      EXPECT_THAT(work_folder_names(), IsEmpty());
    }
    EXPECT_EQ(requests_with({range_from(kLateBlock)}).size(), 4u);
    EXPECT_EQ(wire().whole.size(), 1u);
  }
}

// A connection cut in the middle of a part: the rest of that part is asked again.
TEST_F(DownloadRanges, ARangeCutShortIsResumedWhereItStopped) {
  expect_download(quick_retries(paced_url(kSize, "ranges&range_cut=" + kFifthBlock)),
                  HttpsServer::body(kSize));
  EXPECT_EQ(wire().whole.size(), 1u);
  EXPECT_EQ(requests_with({range_from(4 * kBlock)}).size(), 1u);
  EXPECT_EQ(
      requests_with({range_from(4 * kBlock + kBlock / 2) + std::to_string(5 * kBlock - 1) + "\r\n"})
          .size(),
      1u);
}

// The first connection cut before the end of its share (the others started on the blocks after
// it): the rest of its share is asked for as a part.
TEST_F(DownloadRanges, TheFirstConnectionCutBeforeTheEndOfItsShareIsResumed) {
  expect_download(quick_retries(paced_url(kSize, "ranges&first_cut=" + std::to_string(3 * MB / 2))),
                  HttpsServer::body(kSize));
  EXPECT_EQ(wire().whole.size(), 1u);
  EXPECT_EQ(requests_with({range_from(3 * MB / 2) + std::to_string(kBlock - 1) + "\r\n"}).size(),
            1u);
}

// A part that names another version of the file, or none at all (a server that ignores
// If-Range could otherwise mix two versions), once the first response is over: the file is
// fetched again from its start, over one connection.
TEST_F(DownloadRanges, APartOfAnotherOrNoVersionStartsTheFileAgain) {
  for (const char* mode : {"retag", "untagged"}) {
    SCOPED_TRACE(mode);
    expect_download(quick_retries(paced_url(kSize, std::string("ranges=") + mode +
                                                       "&from=" + std::to_string(kLateBlock))),
                    HttpsServer::body(kSize));
    const Wire seen = wire();
    ASSERT_EQ(seen.whole.size(), 2u);
    EXPECT_EQ(requests_with({range_from(kLateBlock)}).size(), 1u);
    EXPECT_EQ(requests_of_this_test().back(), seen.whole.back());
  }
}

// A full disk while the blocks of the other connections go to the file: a failure of the
// download like any other, every connection stopped and the part written deleted.
TEST_F(DownloadRanges, AWriteThatFailsStopsEveryConnection) {
  std::atomic<int> writes{0};
  files.before = [&writes](const std::string& operation, const std::string&) {
    // Past the first response's 2 MB (written in pieces of 256 KB), in the blocks after it
    // (written whole).
    if (operation == "write" && ++writes > 10) {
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
