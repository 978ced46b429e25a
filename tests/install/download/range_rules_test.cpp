// The rules of a download in parts: when a first response allows it, whether an answer is the
// part asked for, and the blocks handed on in file order.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "install/download/block_window.h"
#include "install/download/download_failure.h"
#include "install/download/range_rules.h"

namespace {

using install::ByteRange;
using install::ResponseHeaders;

// Table-driven checks that call the range functions and the block window directly, with hand-built
// headers in place of a server. The steps follow a download: range_validator reads the first
// response and returns the tag or date that pins the file's version, a ByteRange carries that
// validator into each part, and judge_range_answer holds the part's headers against it.
// block_overdue and block_deadline then time a block, and BlockWindow puts the bytes of blocks
// that arrive out of turn back into file order. The tables start from headers that pass and change
// what the case is about, so a failing row points at one rule.
constexpr std::uint64_t MB = 1048576;
// The smallest length that gets parts: a file of exactly 16 MB passes in the table below, and one
// byte less gives no validator.
constexpr std::uint64_t kLength = 16 * MB;

// Meets every condition for parts at once, with both a strong tag and a date, so a case can take
// one away and show what the other still allows.
ResponseHeaders allowing() {
  ResponseHeaders head;
  head.status = 200;
  head.accept_ranges = "bytes";
  head.etag = "\"abc\"";
  head.last_modified = "Tue, 15 Dec 2026 10:00:00 GMT";
  return head;
}

TEST(RangeRules, WhenTheFirstResponseAllowsParts) {
  // Builds a fresh head on each call, so the edits of one case cannot leak into the next.
  const auto with = [](auto change) {
    ResponseHeaders head = allowing();
    change(head);
    return head;
  };
  // An empty validator means no parts. A strong tag wins over the date; a weak one is passed over
  // because it does not promise identical bytes, which joining parts depends on. "none, Bytes"
  // shows that Accept-Ranges is read as a list and without regard to case.
  const struct {
    const char* name;
    ResponseHeaders head;
    std::uint64_t length;
    std::optional<std::string> validator;
  } cases[] = {
      {"a strong tag", allowing(), kLength, "\"abc\""},
      {"bytes among other units", with([](auto& h) { h.accept_ranges = "none, Bytes"; }), kLength,
       "\"abc\""},
      {"a weak tag: the date", with([](auto& h) { h.etag = "W/\"abc\""; }), kLength,
       "Tue, 15 Dec 2026 10:00:00 GMT"},
      {"no tag: the date", with([](auto& h) { h.etag.reset(); }), kLength,
       "Tue, 15 Dec 2026 10:00:00 GMT"},
      {"neither tag nor date", with([](auto& h) { h.etag.reset(), h.last_modified.reset(); }),
       kLength, std::nullopt},
      {"a weak tag and no date",
       with([](auto& h) { h.etag = "W/\"abc\"", h.last_modified.reset(); }), kLength, std::nullopt},
      {"below 16 MB", allowing(), kLength - 1, std::nullopt},
      {"no Accept-Ranges", with([](auto& h) { h.accept_ranges.reset(); }), kLength, std::nullopt},
      {"Accept-Ranges: none", with([](auto& h) { h.accept_ranges = "none"; }), kLength,
       std::nullopt},
      {"a 203", with([](auto& h) { h.status = 203; }), kLength, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install::range_validator(c.head, c.length), c.validator);
  }
}

TEST(RangeRules, ABlockIsOverdueOnceTheThresholdRateWouldHaveBroughtIt) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  constexpr std::uint64_t kFast = 100 * MB;
  // A block is overdue when the elapsed time is strictly greater than block / rate, so the exact
  // deadline still counts as in time. The extreme rows guard the arithmetic: a rate of 0 must not
  // be divided by, ~0ull bytes at 1 B/s would take far more nanoseconds than 64 bits hold, and 4
  // MB at ~0ull B/s is due in under one nanosecond.
  const struct {
    std::uint64_t block;
    std::uint64_t rate;
    nanoseconds elapsed;
    bool overdue;
  } cases[] = {
      {4 * MB, kFast, milliseconds(80), true},         // 50 MB/s: a paced server
      {4 * MB, kFast, nanoseconds(40'000'001), true},  // just past the 40 ms 4 MB take
      {4 * MB, kFast, milliseconds(40), false},        // 100 MB/s exactly
      {4 * MB, kFast, milliseconds(13), false},        // 300 MB/s: a local server
      {4 * MB, kFast, nanoseconds(0), false},          // just begun
      {4 * MB, 1 * MB, milliseconds(3'999), false},    // a low threshold waits for 4 s
      {4 * MB, 1 * MB, milliseconds(4'001), true},
      {3, 1'000'000'000, nanoseconds(3), false},  // the deadline is exact to the nanosecond
      {3, 1'000'000'000, nanoseconds(4), true},
      {4 * MB, 0, milliseconds(1'000'000), false},       // no threshold: never overdue
      {~0ull, 1, std::chrono::hours(1'000'000), false},  // no overflow on large figures
      {4 * MB, ~0ull, nanoseconds(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.block) + " bytes at " + std::to_string(c.rate) + " B/s after " +
                 std::to_string(c.elapsed.count()) + " ns");
    EXPECT_EQ(install::block_overdue(c.block, c.rate, c.elapsed), c.overdue);
  }
  // 4 MB / 100 MB per second = 0.04 s, the same limit that the 40 ms rows above test from both
  // sides.
  EXPECT_EQ(install::block_deadline(4 * MB, kFast), milliseconds(40));
}

TEST(RangeRules, AnAnswerIsJudgedAgainstThePartAndTheVersionPinned) {
  using install::RangeVerdict;
  // Both ends are inclusive: 100 to 199 is 100 bytes, which is why the matching answer below has a
  // Content-Length of 100.
  const ByteRange range{100, 199, "\"abc\""};
  // A complete, correct 206 for the range above, out of a file of 1000 bytes, the length also
  // given to judge_range_answer.
  const auto answer = [](auto change) {
    ResponseHeaders head;
    head.status = 206;
    head.content_range = "bytes 100-199/1000";
    head.content_length = "100";
    head.etag = "\"abc\"";
    change(head);
    return head;
  };
  const auto same = [](ResponseHeaders&) {};
  // Status and tag are judged together. A 206 without a tag is changed, since its bytes can't be
  // tied to the pinned version, while a 200 without one is wrong. A 200 is changed when it names a
  // different tag, and wrong when the tag is still "abc".
  const struct {
    const char* name;
    ResponseHeaders head;
    RangeVerdict verdict;
  } cases[] = {
      {"the part", answer(same), RangeVerdict::part},
      {"the part without a length", answer([](auto& h) { h.content_length.reset(); }),
       RangeVerdict::part},
      // Refusals that may pass: a signed address that expired, a server that is busy.
      {"forbidden", answer([](auto& h) { h.status = 403; }), RangeVerdict::retry},
      {"request time-out", answer([](auto& h) { h.status = 408; }), RangeVerdict::retry},
      {"too many requests", answer([](auto& h) { h.status = 429; }), RangeVerdict::retry},
      {"server error", answer([](auto& h) { h.status = 500; }), RangeVerdict::retry},
      {"unavailable", answer([](auto& h) { h.status = 503; }), RangeVerdict::retry},
      // Another version of the file, or a part that names none (it could be of another).
      {"another tag", answer([](auto& h) { h.etag = "\"abd\""; }), RangeVerdict::changed},
      {"no tag", answer([](auto& h) { h.etag.reset(); }), RangeVerdict::changed},
      {"a date but no tag",
       answer([](auto& h) { h.etag.reset(), h.last_modified = "Tue, 15 Dec 2026 10:00:00 GMT"; }),
       RangeVerdict::changed},
      {"the whole file of another version",
       answer([](auto& h) { h.status = 200, h.etag = "\"abd\""; }), RangeVerdict::changed},
      // Not the part asked for.
      {"the whole file", answer([](auto& h) { h.status = 200; }), RangeVerdict::wrong},
      {"the whole file without a tag", answer([](auto& h) { h.status = 200, h.etag.reset(); }),
       RangeVerdict::wrong},
      {"not satisfiable", answer([](auto& h) { h.status = 416; }), RangeVerdict::wrong},
      {"not found", answer([](auto& h) { h.status = 404; }), RangeVerdict::wrong},
      {"another part", answer([](auto& h) { h.content_range = "bytes 101-199/1000"; }),
       RangeVerdict::wrong},
      {"another end", answer([](auto& h) { h.content_range = "bytes 100-200/1000"; }),
       RangeVerdict::wrong},
      {"another length of file", answer([](auto& h) { h.content_range = "bytes 100-199/1001"; }),
       RangeVerdict::wrong},
      {"unknown length of file", answer([](auto& h) { h.content_range = "bytes 100-199/*"; }),
       RangeVerdict::wrong},
      {"no Content-Range", answer([](auto& h) { h.content_range.reset(); }), RangeVerdict::wrong},
      {"another unit", answer([](auto& h) { h.content_range = "items 100-199/1000"; }),
       RangeVerdict::wrong},
      {"a longer body", answer([](auto& h) { h.content_length = "101"; }), RangeVerdict::wrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const install::RangeAnswer judged = install::judge_range_answer(c.head, range, 1000);
    EXPECT_EQ(judged.verdict, c.verdict) << judged.text;
    // The text is empty exactly when the part is accepted; every other verdict must say why.
    EXPECT_EQ(judged.text.empty(), c.verdict == RangeVerdict::part) << judged.text;
  }
  // Pinned by its date, a file is another when its date is, or when the part names none.
  const ByteRange by_date{100, 199, "Tue, 15 Dec 2026 10:00:00 GMT"};
  // Drops the tag so that the date alone decides; passing nullopt clears the date too, leaving a
  // part that names no version.
  const auto dated = [&](std::optional<std::string> date) {
    return install::judge_range_answer(
               answer([&](auto& h) { h.etag.reset(), h.last_modified = date; }), by_date, 1000)
        .verdict;
  };
  EXPECT_EQ(dated("Tue, 15 Dec 2026 10:00:00 GMT"), RangeVerdict::part);
  EXPECT_EQ(dated("Wed, 16 Dec 2026 10:00:00 GMT"), RangeVerdict::changed);
  EXPECT_EQ(dated(std::nullopt), RangeVerdict::changed);
  EXPECT_EQ(
      install::judge_range_answer(answer([](auto& h) { h.etag = "\"abd\""; }), range, 1000).text,
      "the file changed from \"abc\" to \"abd\"");
}

// The end, 100, is exclusive, while last_byte is inclusive. The 90 bytes make three full blocks
// and one of 15. A block holds its place in the window from take until release hands it on, so a
// slow early block stops new ones from being taken.
TEST(BlockWindow, BlocksAreHandedOnInFileOrderWithinTheWindow) {
  // Bytes 10 to 99 in blocks of 25: 10-34, 35-59, 60-84, 85-99; two at a time.
  install::BlockWindow blocks(10, 100, 25, 2);
  EXPECT_EQ(blocks.take(), 0u);
  EXPECT_EQ(blocks.take(), 1u);
  EXPECT_EQ(blocks.take(), std::nullopt);  // the window is full
  EXPECT_EQ(blocks.first_byte(1), 35u);
  EXPECT_EQ(blocks.last_byte(1), 59u);

  std::vector<std::string> out;
  const auto release = [&] { blocks.release([&](std::string& b) {
      out.push_back(b);
      return true;
    }); };
  // Block 1 is filled first on purpose: it is whole, but must wait for block 0.
  blocks.append(1, std::string(25, 'b').data(), 25);
  release();
  EXPECT_TRUE(out.empty());  // block 0 is not in yet
  // 24 of 25 bytes: a block one byte short is not handed on, not even in part.
  blocks.append(0, std::string(24, 'a').data(), 24);
  release();
  EXPECT_TRUE(out.empty());
  // The missing byte completes block 0, and a single release then hands on block 0 and the waiting
  // block 1, in that order.
  blocks.append(0, "a", 1);
  release();
  EXPECT_EQ(out, (std::vector<std::string>{std::string(25, 'a'), std::string(25, 'b')}));
  EXPECT_TRUE(blocks.complete(0));  // handed on, its transfer may still end after

  // Releasing two blocks freed both places in the window, so two more can be taken.
  EXPECT_EQ(blocks.take(), 2u);
  EXPECT_EQ(blocks.take(), 3u);
  // The last block is cut at the end of the range: it starts at 85 and would run to 109 at full
  // size.
  EXPECT_EQ(blocks.last_byte(3), 99u);
  // Block 3 has room for 15 bytes, so 16 are refused. The refused bytes must not be kept, or the
  // append of the right 15 further down would overrun as well.
  EXPECT_THROW(blocks.append(3, std::string(16, 'd').data(), 16), install::DownloadFailure);
  EXPECT_EQ(blocks.take(), std::nullopt);
  EXPECT_FALSE(blocks.all_released());
  // Block 3 again comes in before block 2, so finding the 15 bytes last in the output shows that
  // release restored the order.
  blocks.append(3, std::string(15, 'd').data(), 15);
  blocks.append(2, std::string(25, 'c').data(), 25);
  release();
  EXPECT_TRUE(blocks.all_released());
  EXPECT_EQ(out.back(), std::string(15, 'd'));
  // A block that is already full and handed on still refuses a surplus byte.
  EXPECT_THROW(blocks.append(3, "d", 1), install::DownloadFailure);
}

}  // namespace
