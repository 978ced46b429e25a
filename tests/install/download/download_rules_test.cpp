// The pure rules of the download: progress lines, the content-length header, the kind of a
// failure and the trust-entry filter of the system stores.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/download/content_length.h"
#include "install/download/download_failure.h"
#include "install/download/download_progress.h"
#include "install/download/trust_filter.h"

namespace {

using install::DownloadProgress;

// Checks each rule by running it over a table of inputs and comparing the result with a fixed
// expectation, without a server, a file or a clock. Progress is the rule that carries state from
// call to call, so lines_for drives a new DownloadProgress piece by piece and gathers what it
// returns; a row then fixes the text of the lines as well as their number. The header, failure and
// trust rules are plain calls whose result depends on the arguments given. The loops use EXPECT,
// so one wrong row does not hide the rows after it.
constexpr std::uint64_t MB = 1048576;

// Feeds `size` bytes in pieces of 8192 bytes (the last one shorter), as the download does.
std::vector<std::string> lines_for(std::uint64_t total_size, std::uint64_t size) {
  // A new object for each call, because the count of bytes carries over between pieces. A total of
  // 0 stands for a length that was not announced.
  DownloadProgress progress(total_size);
  std::vector<std::string> lines;
  // The step is taken in the body, by the size of the piece. With a size of 0 no piece is fed at
  // all, which is why the row of zeros expects no line.
  for (std::uint64_t done = 0; done < size;) {
    // Capping the piece makes `done` land exactly on `size`, so the subtraction cannot wrap: 10000
    // bytes go in as 8192 and then 1808.
    const std::uint64_t piece = std::min<std::uint64_t>(8192, size - done);
    done += piece;
    if (auto line = progress.after_piece(piece)) lines.push_back(*line);
  }
  return lines;
}

// A line is due when a 5 MB step is reached and when the announced total is. 5 MB is exactly 640
// pieces, so 12 MB gives lines at 5 and 10 MB (41.7% and 83.3%, rounded) and one at the end. A
// piece that arrives after the total is reached gets a line as well, hence two lines for 16384
// bytes of 8192.
TEST(DownloadProgress, LinesWithAnAnnouncedLength) {
  struct Case {
    std::uint64_t total;
    // Kept apart from the total so that bodies shorter or longer than announced can be fed.
    std::uint64_t received;
    std::vector<std::string> lines;
  } cases[] = {
      {12 * MB,
       12 * MB,
       {"    Progress: 5.0 MB / 12.0 MB (42%)", "    Progress: 10.0 MB / 12.0 MB (83%)",
        "    Progress: 12.0 MB / 12.0 MB (100%)"}},
      {3 * MB, 3 * MB, {"    Progress: 3.0 MB / 3.0 MB (100%)"}},
      // Cut short: no 100% line.
      {12 * MB, 7 * MB, {"    Progress: 5.0 MB / 12.0 MB (42%)"}},
      // Just under 5 MB and the rest: one line at the end only.
      {5 * MB - 1, 5 * MB - 1, {"    Progress: 5.0 MB / 5.0 MB (100%)"}},
      {10000, 10000, {"    Progress: 0.0 MB / 0.0 MB (100%)"}},
      // More than announced: the share stops at 100.
      {8192,
       16384,
       {"    Progress: 0.0 MB / 0.0 MB (100%)", "    Progress: 0.0 MB / 0.0 MB (100%)"}},
      // Just under 0.45 MB: rounded from the exact value, not from a rounded one.
      {471859, 471859, {"    Progress: 0.4 MB / 0.4 MB (100%)"}},
      {0, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_for(c.total, c.received), c.lines) << c.total;
}

TEST(DownloadProgress, WithoutALengthEveryPieceGetsALine) {
  const auto lines = lines_for(0, 3 * 8192 + 100);
  // ASSERT, because front() and back() of an empty vector are undefined.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "    Downloaded: 0.0 MB");
  EXPECT_EQ(lines.back(), "    Downloaded: 0.0 MB");
  // Without a length there is no share to show, only the running sum; here the line of the 768th
  // piece is compared.
  EXPECT_EQ(lines_for(0, 6 * MB).back(), "    Downloaded: 6.0 MB");
}

TEST(DownloadProgress, PercentRoundsToTheNearestWhole) {
  DownloadProgress progress(3 * 5 * MB);  // 5 of 15 MB: 33.3%
  std::optional<std::string> line;
  // Each call overwrites `line`, so the comparison sees the result of the 640th piece alone, the
  // one that reaches 5 MB. A line given a piece too early would leave nullopt here.
  for (int i = 0; i < 640; ++i) line = progress.after_piece(8192);
  EXPECT_EQ(line, "    Progress: 5.0 MB / 15.0 MB (33%)");
  // Multiplied before it is divided, so the integers give exactly 7.5 MB. The share of 66.7% tells
  // rounding from cutting off, which 33.3% cannot.
  DownloadProgress two_thirds(15 * MB / 2);  // 5 of 7.5 MB: 66.7%
  for (int i = 0; i < 640; ++i) line = two_thirds.after_piece(8192);
  EXPECT_EQ(line, "    Progress: 5.0 MB / 7.5 MB (67%)");
}

TEST(ContentLength, HeaderNamesMatchInAnyCase) {
  EXPECT_EQ(install::header_value("Content-Length: 42\r\n", "content-length"), "42");
  EXPECT_EQ(install::header_value("CONTENT-LENGTH:\t7 \r\n", "content-length"), "7");
  // A field present without a value gives an empty string, distinct from the nullopt of a field
  // that is absent.
  EXPECT_EQ(install::header_value("content-length:\r\n", "content-length"), "");
  // The whole name up to the colon has to match; a longer name that begins with it does not count.
  EXPECT_EQ(install::header_value("Content-Lengths: 42\r\n", "content-length"), std::nullopt);
  EXPECT_EQ(install::header_value("Content-Type: x\r\n", "content-length"), std::nullopt);
  EXPECT_EQ(install::header_value("no colon\r\n", "content-length"), std::nullopt);
}

TEST(ContentLength, OnlyDecimalWholeNumbers) {
  // The largest accepted value is 2^64 - 1; one more must be refused, not wrapped round to 0.
  // Leading zeros are allowed and stay decimal. Empty text is no number, so a header without a
  // value does not pass for a length of 0.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"12582912", 12582912},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},  // too large
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(install::parse_content_length(c.text), c.value) << c.text;
}

TEST(ContentLength, ChunkedIsOneItemOfTheCodings) {
  // The list is split at commas, and the blanks around an item and its case do not matter.
  for (const char* value : {"chunked", "Chunked", "gzip, chunked", "gzip ,CHUNKED "}) {
    EXPECT_TRUE(install::is_chunked(value)) << value;
  }
  // A search for the bare word inside the text would wrongly accept the last two.
  for (const char* value : {"", "gzip", "xchunked", "chunked-x"}) {
    EXPECT_FALSE(install::is_chunked(value)) << value;
  }
}

// Framing as RFC 9112 has it: a transfer coding overrides any length, a repeated value counts
// once, two different values are no framing at all.
TEST(ContentLength, LengthThatAResponseAnnounces) {
  using Pair = std::pair<std::string, std::string>;
  // One entry of `fields` is one header field, and a field may itself hold a comma-separated list:
  // "42,7" is treated just like two fields.
  struct Case {
    std::vector<std::string> fields;
    bool chunked;
    std::optional<std::string> value;
    // The first value and the one that differs from it. `value` still holds the first when this is
    // set, so a caller has to look at the conflict before using the length. An empty value differs
    // from "42" too.
    std::optional<Pair> conflict;
  } cases[] = {
      {{}, false, std::nullopt, std::nullopt},     {{"42"}, false, "42", std::nullopt},
      {{"12abc"}, false, "12abc", std::nullopt},  // judged as a number later
      {{"42"}, true, std::nullopt, std::nullopt},  {{"42", "7"}, true, std::nullopt, std::nullopt},
      {{"42", "42"}, false, "42", std::nullopt},   {{"42, 42", "42"}, false, "42", std::nullopt},
      {{"42", "7"}, false, "42", Pair{"42", "7"}}, {{"42,7"}, false, "42", Pair{"42", "7"}},
      {{"42", ""}, false, "42", Pair{"42", ""}},
  };
  for (const auto& c : cases) {
    const auto length = install::announced_length(c.fields, c.chunked);
    EXPECT_EQ(length.value, c.value) << ::testing::PrintToString(c.fields);
    EXPECT_EQ(length.conflict, c.conflict) << ::testing::PrintToString(c.fields);
  }
}

TEST(DownloadFailure, KindOfEachFailure) {
  using install::FailureKind;
  using install::FailureStage;
  // The two flags after the stage default to false when left out. While waiting for headers or
  // reading the body, the first makes the failure a timeout and the second a TLS error, the first
  // winning if both are set. A failure in sending the request stays a network error even with
  // both.
  struct Case {
    install::Fault fault;
    FailureKind kind;
  } cases[] = {
      {{FailureStage::trust}, FailureKind::other},  // the bundle cannot be read
      {{FailureStage::trust, false, true}, FailureKind::tls},
      {{FailureStage::sending_request}, FailureKind::network},
      {{FailureStage::sending_request, true, true}, FailureKind::network},
      {{FailureStage::final_status}, FailureKind::network},
      {{FailureStage::waiting_for_headers, true, false}, FailureKind::timeout},
      {{FailureStage::waiting_for_headers, true, true}, FailureKind::timeout},
      {{FailureStage::waiting_for_headers, false, true}, FailureKind::tls},
      {{FailureStage::waiting_for_headers}, FailureKind::other},
      {{FailureStage::reading_body, true, false}, FailureKind::timeout},
      {{FailureStage::reading_body, false, true}, FailureKind::tls},
      {{FailureStage::reading_body}, FailureKind::other},
      {{FailureStage::content_length}, FailureKind::other},
      {{FailureStage::short_body}, FailureKind::other},
      {{FailureStage::archive_file}, FailureKind::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install::failure_kind(c.fault), c.kind) << static_cast<int>(c.fault.stage);
  }
}

// The seconds appear only in the timeout line, which in turn drops the detail text ("idle"); the
// other kinds do the reverse.
TEST(DownloadFailure, LineOfEachKind) {
  using install::FailureKind;
  EXPECT_EQ(install::failure_line(FailureKind::timeout, "idle", 300),
            "[X] Download timeout after 300 seconds");
  EXPECT_EQ(install::failure_line(FailureKind::tls, "bad", 300), "[X] SSL certificate error: bad");
  EXPECT_EQ(install::failure_line(FailureKind::network, "down", 300), "[X] Network error: down");
  EXPECT_EQ(install::failure_line(FailureKind::other, "full", 300), "[X] Download failed: full");
}

TEST(TrustFilter, WhichStoreEntriesEachSourceTakes) {
  using platform::CertEncoding;
  using Sel = install::StoreSelection;
  // The server authentication purpose comes second, so looking at the first entry alone would
  // fail.
  const std::vector<std::string> server{"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.1"};
  const std::vector<std::string> code_signing{"1.3.6.1.5.5.7.3.3"};
  // The last two columns are the answers expected from the two selections for the same entry. An
  // entry valid for all purposes is taken for server authentication only if it is X.509 encoded.
  // The selection of all X.509 entries looks at the encoding and ignores the purposes. The last
  // row needs whole identifiers compared, since its purpose begins with the text of the server
  // one.
  struct Case {
    CertEncoding encoding;
    bool all_purposes;
    std::vector<std::string> purposes;
    bool server_auth;
    bool all_x509;
  } cases[] = {
      {CertEncoding::x509_asn, true, {}, true, true},
      {CertEncoding::pkcs_7, true, {}, false, false},
      {CertEncoding::other, true, {}, false, false},
      {CertEncoding::x509_asn, false, server, true, true},
      // The purpose set alone decides, whatever the encoding.
      {CertEncoding::pkcs_7, false, server, true, false},
      {CertEncoding::other, false, server, true, false},
      {CertEncoding::x509_asn, false, code_signing, false, true},
      {CertEncoding::x509_asn, false, {}, false, true},  // trusted for nothing
      {CertEncoding::pkcs_7, false, code_signing, false, false},
      {CertEncoding::x509_asn, false, {"1.3.6.1.5.5.7.3.10"}, false, true},  // a longer OID
  };
  // Counted by hand to tell the rows apart in a failure message, as several share an encoding or a
  // purpose list.
  int row = 0;
  for (const auto& c : cases) {
    platform::StoreCertificate entry;
    entry.encoding = c.encoding;
    entry.all_purposes = c.all_purposes;
    entry.purposes = c.purposes;
    EXPECT_EQ(install::takes(Sel::server_authentication, entry), c.server_auth) << "row " << row;
    EXPECT_EQ(install::takes(Sel::all_x509, entry), c.all_x509) << "row " << row;
    ++row;
  }
}

}  // namespace
