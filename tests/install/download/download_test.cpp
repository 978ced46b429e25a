// The download step against a real HTTPS server: bodies, progress lines, and each failure
// produced for real.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "install/download/https_get.h"
#include "install/download/tls_context.h"
#include "platform/error.h"
#include "tests/install/download/download_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr const char* kFirstLine = "[*] Downloading FFmpeg... (may take several minutes)";
constexpr const char* kComplete = "[OK] Download complete";
constexpr std::uint64_t MB = 1048576;

std::string bytes_path(std::uint64_t size, const std::string& query = "") {
  return "/bytes/" + std::to_string(size) + (query.empty() ? "" : "?" + query);
}

using Download = DownloadTest;

TEST_F(Download, TwelveMegabytesWithTheirLengthGiveThreeProgressLines) {
  ASSERT_TRUE(download(server().url(bytes_path(12 * MB)))) << log_text();
  EXPECT_THAT(log(), ElementsAre(kFirstLine, "    Progress: 5.0 MB / 12.0 MB (42%)",
                                 "    Progress: 10.0 MB / 12.0 MB (83%)",
                                 "    Progress: 12.0 MB / 12.0 MB (100%)", kComplete));
  EXPECT_TRUE(archive_content() == HttpsServer::body(12 * MB));
}

TEST_F(Download, ThreeMegabytesGiveOneProgressLine) {
  ASSERT_TRUE(download(server().url(bytes_path(3 * MB)))) << log_text();
  EXPECT_THAT(log(), ElementsAre(kFirstLine, "    Progress: 3.0 MB / 3.0 MB (100%)", kComplete));
  EXPECT_EQ(archive_content().size(), 3 * MB);
}

TEST_F(Download, WithoutALengthEveryPieceGetsALine) {
  // Also a server that closes without ending TLS properly: the end of the body, no failure.
  for (const char* query :
       {"length=none", "length=none&close=abrupt", "chunked", "chunked&trailer"}) {
    SCOPED_TRACE(query);
    emulated.window.log.clear();
    ASSERT_TRUE(download(server().url(bytes_path(2 * 8192 + 100, query)))) << log_text();
    EXPECT_THAT(log(), ElementsAre(kFirstLine, "    Downloaded: 0.0 MB", "    Downloaded: 0.0 MB",
                                   "    Downloaded: 0.0 MB", kComplete));
    EXPECT_TRUE(archive_content() == HttpsServer::body(2 * 8192 + 100));
  }
}

TEST_F(Download, AnnouncedZeroLeavesAnEmptyArchive) {
  ASSERT_TRUE(download(server().url(bytes_path(0)))) << log_text();
  EXPECT_THAT(log(), ElementsAre(kFirstLine, kComplete));
  ASSERT_TRUE(archive_exists());
  EXPECT_EQ(archive_content(), "");
}

// Besides the client's defaults only the request for the body without content coding.
TEST_F(Download, RequestCarriesNoHeaderOfItsOwn) {
  ASSERT_TRUE(download(server().url(bytes_path(10)))) << log_text();
  const auto requests = requests_of_this_test();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "GET /bytes/10 HTTP/1.1\r\nHost: " + server().url("").substr(8) +
                             "\r\nAccept: */*\r\nAccept-Encoding: identity");
}

TEST_F(Download, RedirectToAnotherNameOfTheCertificateIsFollowed) {
  const std::string target = server().url(bytes_path(1000));
  ASSERT_TRUE(download(server().url_by_address("/redirect?to=" + target))) << log_text();
  EXPECT_EQ(archive_content().size(), 1000u);
  const auto requests = requests_of_this_test();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[0], HasSubstr("Host: 127.0.0.1:"));
  EXPECT_THAT(requests[1], HasSubstr("Host: localhost:"));
}

TEST_F(Download, RedirectTargetIsVerifiedToo) {
  const std::string target = server().other_host_url(bytes_path(1000));
  EXPECT_FALSE(download(server().url("/redirect?to=" + target)));
  EXPECT_THAT(last_line(), StartsWith("[X] Network error: "));
  EXPECT_THAT(last_line(), HasSubstr("no alternative certificate subject name matches"));
  EXPECT_FALSE(archive_exists());
}

TEST_F(Download, EndlessRedirectsAreANetworkError) {
  EXPECT_FALSE(download(server().url("/loop")));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, StartsWith("[X] Network error: ")));
  EXPECT_THAT(last_line(), HasSubstr("10"));
  EXPECT_EQ(requests_of_this_test().size(), 11u);
}

// The mended fault: a body cut short of its length is no complete download.
TEST_F(Download, BodyShorterThanItsLengthFails) {
  EXPECT_FALSE(download(server().url(bytes_path(3 * MB, "cut=1000000"))));
  EXPECT_THAT(log(), ElementsAre(kFirstLine,
                                 "[X] Download failed: the transfer ended after 1000000 of the "
                                 "3145728 bytes announced"));
  EXPECT_FALSE(archive_exists());
  EXPECT_THAT(work_folder_names(), IsEmpty());
}

TEST_F(Download, ChunkedBodyBrokenBeforeItsLastChunkFails) {
  EXPECT_FALSE(download(server().url(bytes_path(100000, "chunked&cut=50000"))));
  ASSERT_EQ(log().size(), 2u + 50000 / 8192) << log_text();
  EXPECT_THAT(last_line(), StartsWith("[X] Download failed: "));
  EXPECT_FALSE(archive_exists());
}

TEST_F(Download, LengthThatIsNoWholeNumberFailsBeforeAnyFile) {
  for (const char* length : {"12abc", "abc", "-5", "1.5"}) {
    SCOPED_TRACE(length);
    emulated.window.log.clear();
    EXPECT_FALSE(download(server().url(bytes_path(100, std::string("length=") + length))));
    ASSERT_EQ(log().size(), 2u) << log_text();
    EXPECT_THAT(last_line(), StartsWith("[X] Download failed: "));
    EXPECT_FALSE(archive_exists());
  }
}

TEST_F(Download, FailingStatusIsANetworkError) {
  EXPECT_FALSE(download(server().url("/status/404")));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, "[X] Network error: HTTP Error 404: Not Found"));
  EXPECT_FALSE(archive_exists());
}

TEST_F(Download, CertificatesThatDoNotVerifyAreNetworkErrors) {
  EXPECT_FALSE(download(server().other_host_url(bytes_path(100))));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, StartsWith("[X] Network error: ")));
  EXPECT_THAT(last_line(), HasSubstr("no alternative certificate subject name matches"));
  EXPECT_FALSE(archive_exists());

  emulated.window.log.clear();
  EXPECT_FALSE(download(server().unknown_ca_url(bytes_path(100))));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, StartsWith("[X] Network error: ")));
  EXPECT_THAT(last_line(), HasSubstr("unable to get local issuer certificate"));
  EXPECT_FALSE(archive_exists());
}

TEST_F(Download, ServerThatStopsMidBodyTimesOut) {
  auto settings = settings_for(server().url(bytes_path(12 * MB, "stall=6000000")));
  settings.download_timeout = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(download(settings));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, "    Progress: 5.0 MB / 12.0 MB (42%)",
                                 "[X] Download timeout after 2 seconds"));
  EXPECT_FALSE(archive_exists());
  EXPECT_TRUE(emulated.windows.files().exists(work_folder));
  EXPECT_THAT(work_folder_names(), IsEmpty());
}

TEST_F(Download, ServerThatNeverAnswersTheRequestTimesOut) {
  auto settings = settings_for(server().url(bytes_path(100, "headers=stall")));
  settings.download_timeout = std::chrono::seconds(2);
  EXPECT_FALSE(download(settings));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, "[X] Download timeout after 2 seconds"));
}

// Connecting includes the TLS handshake: a time-out there is a network error.
TEST_F(Download, ServerThatAcceptsButNeverAnswersIsANetworkError) {
  auto settings = settings_for(server().silent_url(bytes_path(100)));
  settings.download_timeout = std::chrono::seconds(2);
  EXPECT_FALSE(download(settings));
  EXPECT_THAT(log(), ElementsAre(kFirstLine, StartsWith("[X] Network error: ")));
  EXPECT_THAT(last_line(), HasSubstr("time"));
}

TEST_F(Download, BrokenTlsRecordsMidBodyAreATlsFailure) {
  EXPECT_FALSE(download(server().url(bytes_path(100000, "garbage=20000"))));
  EXPECT_THAT(last_line(), StartsWith("[X] SSL certificate error: "));
  EXPECT_FALSE(archive_exists());
}

TEST_F(Download, ArchiveThatCannotBeCreatedFails) {
  Trovane& app = emulated.start(settings_for(server().url(bytes_path(100))));
  EXPECT_FALSE(app._download_ffmpeg("C:\\no such folder\\ffmpeg.zip"));
  EXPECT_THAT(emulated.window.log, ElementsAre(kFirstLine, StartsWith("[X] Download failed: ")));
}

// A write of the archive that fails (a full disk) ends the download with the system's words,
// the part written deleted: in the middle of the body, and with the last bytes of a short one.
TEST_F(Download, ArchiveThatCannotBeWrittenFails) {
  for (const std::uint64_t size : {3 * MB, std::uint64_t{100}}) {
    SCOPED_TRACE(size);
    emulated.window.log.clear();
    files.before = [](const std::string& operation, const std::string&) {
      if (operation == "write") {
        throw platform::Error(platform::ErrorKind::other, "There is not enough space on the disk.");
      }
    };
    EXPECT_FALSE(download(server().url(bytes_path(size))));
    EXPECT_THAT(log(), ElementsAre(kFirstLine,
                                   "[X] Download failed: There is not enough space on the disk."));
    files.before = nullptr;
    EXPECT_FALSE(archive_exists());
  }
}

// libcurl loads its own CA file into the store unless told not to: the store must hold exactly
// the chosen certificates after a transfer.
TEST_F(Download, TransferAddsNothingToTheChosenTrust) {
  struct Discard : install::ResponseSink {
    void on_headers(const install::ResponseHeaders&) override {}
    void on_body(const char*, std::size_t) override {}
  } sink;
  const auto trust = TlsContext::from_pem_file(server().ca_file());
  install::HttpsGet request(server().url(bytes_path(100)), *trust, std::chrono::seconds(20));
  EXPECT_EQ(request.run(sink), std::nullopt);
  EXPECT_THAT(trust->subjects(), ElementsAre("/CN=Trovane Test CA"));
}

}  // namespace
