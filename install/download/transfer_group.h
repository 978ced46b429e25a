// Several HTTPS transfers driven side by side on one thread, each with its own idle timer: the
// group sleeps until data arrives or the first timer runs out, rather than on libcurl's
// one-second beat. Connections stay open between the transfers of one group, for the next.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "install/download/download_failure.h"

namespace install {

class HttpsGet;
class ResponseSink;

// libcurl's process-wide set-up, done once before the first handle. Throws std::runtime_error
// when it fails.
void init_curl();

class TransferGroup {
 public:
  // What happens when a transfer ends: its failure, or nothing on success.
  using Ended = std::function<void(HttpsGet&, std::optional<DownloadFailure>)>;

  // Throws std::runtime_error when libcurl cannot make the group.
  TransferGroup();
  // Stops what still runs and closes every connection. The requests must outlive the group.
  ~TransferGroup();
  TransferGroup(const TransferGroup&) = delete;
  TransferGroup& operator=(const TransferGroup&) = delete;

  // Starts `get` with `sink` as its receiver; both must stay until it ends or is removed.
  void add(HttpsGet& get, ResponseSink& sink);
  // Stops `get` without a result, if it runs.
  void remove(HttpsGet& get);

  // Makes run() look again by `at` (wake it then even when no data arrives), until set again;
  // none: only data and the idle timers wake it.
  void wake_by(std::optional<std::chrono::steady_clock::time_point> at) { wake_by_ = at; }

  // Drives the transfers until none is left. `ended` is called as each one ends; `after_step`
  // after each round of work. Both may add and remove transfers. Throws DownloadFailure when
  // libcurl itself fails.
  void run(const Ended& ended, const std::function<void()>& after_step = {});

 private:
  void end(HttpsGet& get, int code, const Ended& ended);

  void* multi_;
  std::vector<HttpsGet*> running_;
  std::optional<std::chrono::steady_clock::time_point> wake_by_;
};

}  // namespace install
