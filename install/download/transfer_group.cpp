#include "install/download/transfer_group.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "install/download/https_get.h"

namespace install {

namespace {

CURLM* multi_of(void* multi) {
  return static_cast<CURLM*>(multi);
}

[[noreturn]] void multi_failure(CURLMcode code) {
  throw DownloadFailure(FailureKind::other,
                        std::string("libcurl failed: ") + curl_multi_strerror(code));
}

}  // namespace

void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl could not be initialised");
    }
  });
}

TransferGroup::TransferGroup() {
  init_curl();
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("libcurl could not start the transfer");
}

TransferGroup::~TransferGroup() {
  for (HttpsGet* get : running_) curl_multi_remove_handle(multi_of(multi_), get->handle());
  curl_multi_cleanup(multi_of(multi_));
}

void TransferGroup::add(HttpsGet& get, ResponseSink& sink) {
  get.begin(sink);
  if (curl_multi_add_handle(multi_of(multi_), get.handle()) != CURLM_OK) {
    throw std::runtime_error("libcurl could not start the transfer");
  }
  running_.push_back(&get);
}

void TransferGroup::remove(HttpsGet& get) {
  const auto at = std::find(running_.begin(), running_.end(), &get);
  if (at == running_.end()) return;
  curl_multi_remove_handle(multi_of(multi_), get.handle());
  running_.erase(at);
}

void TransferGroup::end(HttpsGet& get, int code, const Ended& ended) {
  remove(get);
  if (get.follow_redirect(code)) {
    if (curl_multi_add_handle(multi_of(multi_), get.handle()) != CURLM_OK) {
      throw std::runtime_error("libcurl could not follow the redirect");
    }
    running_.push_back(&get);
    return;
  }
  ended(get, get.end(code));
}

void TransferGroup::run(const Ended& ended, const std::function<void()>& after_step) {
  while (!running_.empty()) {
    int still_running = 0;
    CURLMcode step = curl_multi_perform(multi_of(multi_), &still_running);
    if (step != CURLM_OK) multi_failure(step);

    // The messages do not outlive the removal of their handles: take them all first.
    std::vector<std::pair<HttpsGet*, CURLcode>> done;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_of(multi_), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* get = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &get);
      done.emplace_back(static_cast<HttpsGet*>(get), message->data.result);
    }
    for (const auto& [get, code] : done) {
      // An earlier end in this round may have stopped it.
      if (std::find(running_.begin(), running_.end(), get) != running_.end())
        end(*get, code, ended);
    }

    for (HttpsGet* get : std::vector<HttpsGet*>(running_)) {
      if (std::find(running_.begin(), running_.end(), get) == running_.end()) continue;
      if (!get->idle_expired()) continue;
      get->mark_idle_expired();
      end(*get, CURLE_OPERATION_TIMEDOUT, ended);
    }
    if (after_step) after_step();
    if (running_.empty()) break;

    int wait = std::numeric_limits<int>::max();
    for (const HttpsGet* get : running_) wait = std::min(wait, get->poll_wait_ms());
    if (wake_by_) {
      // Rounded up: waking a little early would only spin until the time is there.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *wake_by_ - std::chrono::steady_clock::now());
      wait = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, wait));
    }
    step = curl_multi_poll(multi_of(multi_), nullptr, 0, wait, nullptr);
    if (step != CURLM_OK) multi_failure(step);
  }
}

}  // namespace install
