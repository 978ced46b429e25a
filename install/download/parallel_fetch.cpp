#include "install/download/parallel_fetch.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "install/download/archive_writer.h"
#include "install/download/block_window.h"
#include "install/download/download_progress.h"
#include "install/download/https_get.h"
#include "install/download/range_rules.h"
#include "install/download/transfer_group.h"

namespace install {

namespace {

// Large enough that a new request per block costs little next to its transfer, small enough
// that the blocks held ahead of the file's written part stay a few tens of MB at most.
constexpr std::uint64_t kBlockBytes = 4 * kBytesPerMb;
constexpr std::size_t kWindowBlocks = 5;
constexpr std::size_t kConnections = 4;
constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();

using Clock = std::chrono::steady_clock;

class Fetch;

// The whole file as the first response (or the one fetch after a fallback) brings it.
class WholeFile : public ResponseSink {
 public:
  explicit WholeFile(Fetch& fetch) : fetch_(fetch) {}
  void on_headers(const ResponseHeaders& head) override;
  void on_body(const char* data, std::size_t size) override;

 private:
  Fetch& fetch_;
};

// One more connection, fetching one block after another.
struct Lane : ResponseSink {
  Lane(Fetch& fetch, const std::string& url, const TlsContext& trust,
       std::chrono::milliseconds timeout, ProxyRoutes* routes)
      : fetch(fetch), get(url, trust, timeout, routes) {}
  void on_headers(const ResponseHeaders& head) override;
  void on_body(const char* data, std::size_t size) override;

  Fetch& fetch;
  HttpsGet get;
  std::size_t block = 0;
  ByteRange range;
  bool running = false;
};

class Fetch {
 public:
  Fetch(ArchiveWriter& archive, const std::string& url, const TlsContext& trust,
        const FetchSettings& settings)
      : archive_(archive),
        url_(url),
        trust_(trust),
        timeout_(settings.timeout),
        routes_(settings.routes),
        one_connection_rate_(settings.one_connection_bytes_per_second) {}

  FetchOutcome run() {
    first_ = std::make_unique<HttpsGet>(url_, trust_, timeout_, routes_);
    group_.add(*first_, whole_file_);
    first_running_ = true;
    group_.run([this](HttpsGet& get,
                      std::optional<DownloadFailure> failure) { ended(get, std::move(failure)); },
               [this] {
                 split_if_overdue();
                 start_lanes();
               });
    if (!outcome_.failure && blocks_ && !blocks_->all_released()) {
      outcome_.failure = DownloadFailure(FailureKind::other, "parts of the file are missing");
    }
    return std::move(outcome_);
  }

  void whole_headers(const ResponseHeaders& head) {
    archive_.on_headers(head);
    if (!may_split_) return;
    const std::uint64_t length = archive_.total_size();
    const auto validator = range_validator(head, length);
    if (!validator) return;
    length_ = length;
    validator_ = *validator;
    final_url_ = first_->final_url();
    first_share_ = kBlockBytes;
    begin_block(Clock::now());
    progress_.emplace(length_);
    archive_.count_progress(false);
  }

  void whole_body(const char* data, std::size_t size) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, first_share_ - first_received_));
    archive_.on_body(data, take);
    first_received_ += take;
    count(take);
    if (first_received_ < first_share_) return;
    if (block_start_) {
      choose_connections();
      if (take < size) whole_body(data + take, size - take);
      return;
    }
    // The blocks after its share come over the other connections.
    first_cut_ = true;
    throw DownloadFailure(FailureKind::other, "the first block is complete");
  }

  void range_headers(Lane& lane, const ResponseHeaders& head) {
    const std::string refusal = range_answer_refusal(head, lane.range, length_);
    if (refusal.empty()) return;
    refused_ = true;
    throw DownloadFailure(FailureKind::other, refusal);
  }

  void range_body(Lane& lane, const char* data, std::size_t size) {
    blocks_->append(lane.block, data, size);
    count(size);
  }

 private:
  // Over several connections the progress counts the bytes of all of them as they arrive.
  void count(std::size_t size) {
    if (!progress_) return;
    if (const auto line = progress_->after_piece(size)) archive_.log(*line);
  }

  bool splitting() const { return blocks_.has_value(); }

  // The lone connection starts a block at `now`: the group wakes when it is due.
  void begin_block(Clock::time_point now) {
    block_start_ = now;
    // Bounded, as a time point so far ahead would overflow: a spare wake-up changes nothing.
    group_.wake_by(now +
                   std::min<std::chrono::nanoseconds>(
                       block_deadline(kBlockBytes, one_connection_rate_), std::chrono::hours(24)));
  }

  // The other connections start on the blocks after the first connection's share, which it
  // goes on to finish.
  void split() {
    block_start_.reset();
    group_.wake_by(std::nullopt);
    blocks_.emplace(first_share_, length_, kBlockBytes, kWindowBlocks);
  }

  // As long as each block comes fast, the connection stays alone; the first block that is late
  // (some servers and links send their first seconds at full speed and only then hold back, or
  // send each second's share at once and then nothing) brings in the other connections at once,
  // not when that block at last completes.
  void split_if_overdue() {
    if (block_start_ && !outcome_.failure &&
        block_overdue(kBlockBytes, one_connection_rate_, Clock::now() - *block_start_)) {
      split();
    }
  }

  // A block of the lone connection is in. When it came fast the connection takes the next one
  // alone; when late (no wake-up came in time to see it), the first goes on for one block more
  // while the others start on the blocks after it.
  void choose_connections() {
    const auto now = Clock::now();
    const bool late = block_overdue(kBlockBytes, one_connection_rate_, now - *block_start_);
    first_share_ = first_received_ + kBlockBytes;
    if (first_share_ >= length_) {
      // Too little is left for another connection to help.
      block_start_.reset();
      group_.wake_by(std::nullopt);
      first_share_ = kWhole;
    } else if (!late) {
      begin_block(now);
    } else {
      split();
    }
  }

  void ended(HttpsGet& get, std::optional<DownloadFailure> failure) {
    if (&get == first_.get() || &get == again_.get()) {
      first_running_ = false;
      if (first_cut_) {
        release();
        return;
      }
      outcome_.ended_early = get.ended_early();
      if (failure) fail(std::move(*failure));
      return;
    }
    Lane& lane = lane_of(get);
    lane.running = false;
    if (failure) {
      if (refused_) return fall_back();
      return fail(std::move(*failure));
    }
    if (!blocks_->complete(lane.block)) {
      return fail(DownloadFailure(Fault{FailureStage::short_body},
                                  "the bytes " + std::to_string(lane.range.first) + "-" +
                                      std::to_string(lane.range.last) + " ended after " +
                                      std::to_string(blocks_->received(lane.block)) + " bytes"));
    }
    release();
  }

  // Writes what follows the written part of the file, once the first block is in.
  void release() {
    if (first_running_ || !splitting()) return;
    try {
      blocks_->release(
          [this](const std::string& bytes) { archive_.write_block(bytes.data(), bytes.size()); });
    } catch (const std::exception& e) {
      fail(DownloadFailure(Fault{FailureStage::archive_file}, e.what()));
    }
  }

  // Gives each idle connection the next block, up to kConnections connections in all.
  void start_lanes() {
    if (!splitting() || outcome_.failure) return;
    const std::size_t lanes_wanted = kConnections - (first_running_ ? 1 : 0);
    std::size_t running = 0;
    for (const auto& lane : lanes_) running += lane->running ? 1 : 0;
    while (running < lanes_wanted) {
      Lane* idle = nullptr;
      for (const auto& lane : lanes_) {
        if (!lane->running) idle = lane.get();
      }
      if (!idle && lanes_.size() >= kConnections) return;
      const auto block = blocks_->take();
      if (!block) return;
      if (!idle) {
        lanes_.push_back(std::make_unique<Lane>(*this, final_url_, trust_, timeout_, routes_));
        idle = lanes_.back().get();
      }
      idle->block = *block;
      idle->range = {blocks_->first_byte(*block), blocks_->last_byte(*block), validator_};
      idle->get.ask_for(idle->range);
      group_.add(idle->get, *idle);
      idle->running = true;
      ++running;
    }
  }

  Lane& lane_of(HttpsGet& get) {
    for (const auto& lane : lanes_) {
      if (&lane->get == &get) return *lane;
    }
    throw std::logic_error("a transfer ended that the download did not start");
  }

  void stop_lanes() {
    for (const auto& lane : lanes_) {
      group_.remove(lane->get);
      lane->running = false;
    }
  }

  void fail(DownloadFailure failure) {
    if (!outcome_.failure) outcome_.failure = std::move(failure);
    stop_lanes();
    if (first_) group_.remove(*first_);
    if (again_) group_.remove(*again_);
  }

  // A part was refused: one connection from here, never two versions of the file in one.
  void fall_back() {
    refused_ = false;
    stop_lanes();
    blocks_.reset();
    if (first_running_ && !first_cut_) {
      // The first response still brings the pinned file: it goes on alone.
      first_share_ = kWhole;
      progress_.emplace(length_, first_received_);
      return;
    }
    group_.remove(*first_);
    archive_.restart();
    progress_.reset();
    first_cut_ = false;
    first_share_ = kWhole;
    first_received_ = 0;
    may_split_ = false;
    again_ = std::make_unique<HttpsGet>(url_, trust_, timeout_, routes_);
    group_.add(*again_, whole_file_);
    first_running_ = true;
  }

  ArchiveWriter& archive_;
  std::string url_;
  const TlsContext& trust_;
  std::chrono::milliseconds timeout_;
  ProxyRoutes* routes_;
  std::uint64_t one_connection_rate_;

  // The requests outlive the group, which may still read from their connections as it closes.
  std::unique_ptr<HttpsGet> first_;
  std::unique_ptr<HttpsGet> again_;  // the file from its start after a fallback
  WholeFile whole_file_{*this};
  std::vector<std::unique_ptr<Lane>> lanes_;
  TransferGroup group_;

  bool may_split_ = true;
  bool first_running_ = false;
  bool first_cut_ = false;
  std::uint64_t first_share_ = kWhole;
  std::uint64_t first_received_ = 0;
  // While the first connection may still be joined by others: when its current block began (at
  // the end of the headers for the first one), to measure its rate.
  std::optional<Clock::time_point> block_start_;
  std::uint64_t length_ = 0;
  std::string validator_;
  std::string final_url_;
  std::optional<BlockWindow> blocks_;
  std::optional<DownloadProgress> progress_;
  bool refused_ = false;
  FetchOutcome outcome_;
};

void WholeFile::on_headers(const ResponseHeaders& head) {
  fetch_.whole_headers(head);
}
void WholeFile::on_body(const char* data, std::size_t size) {
  fetch_.whole_body(data, size);
}
void Lane::on_headers(const ResponseHeaders& head) {
  fetch.range_headers(*this, head);
}
void Lane::on_body(const char* data, std::size_t size) {
  fetch.range_body(*this, data, size);
}

}  // namespace

FetchOutcome fetch_archive(ArchiveWriter& archive, const std::string& url, const TlsContext& trust,
                           const FetchSettings& settings) {
  return Fetch(archive, url, trust, settings).run();
}

}  // namespace install
