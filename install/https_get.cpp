#include "install/https_get.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "install/content_length.h"
#include "install/tls_context.h"

namespace install {

namespace {

constexpr long kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

// The headers of one response (there is one per hop, and "100 Continue" ones).
struct ResponseHead {
  long status = 0;
  std::string reason;
  bool has_location = false;
  std::optional<std::string> content_length;
};

bool is_followed_redirect(const ResponseHead& head) {
  return head.status >= 300 && head.status < 400 && head.status != 304 && head.has_location;
}

ResponseHead parse_status_line(std::string_view line) {
  ResponseHead head;
  // "HTTP/1.1 404 Not Found\r\n"
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return head;
  std::string_view rest = line.substr(first + 1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  const auto second = rest.find(' ');
  const std::string code(rest.substr(0, second));
  head.status = std::strtol(code.c_str(), nullptr, 10);
  if (second != std::string_view::npos) head.reason = std::string(rest.substr(second + 1));
  return head;
}

int ssl_state_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

struct HttpsGet::State {
  CURL* curl = nullptr;
  const TlsContext* trust = nullptr;
  std::chrono::milliseconds timeout{0};
  ResponseSink* sink = nullptr;
  char error_text[CURL_ERROR_SIZE] = {};

  ResponseHead head;              // of the response being received
  bool connected = false;         // this hop's connection is up; the request goes out next
  bool headers_complete = false;  // of the final response
  bool idle_armed = false;
  Clock::time_point last_activity;
  bool no_data_in_time = false;
  bool tls_alert = false;  // a fatal TLS alert was sent or received
  std::optional<DownloadFailure> own_failure;
  CURLcode code = CURLE_OK;

  void activity() { last_activity = Clock::now(); }

  // Keeps the first failure of a callback, which then makes libcurl stop.
  void stop(DownloadFailure failure) {
    if (!own_failure) own_failure = std::move(failure);
  }
};

namespace {

using State = HttpsGet::State;

void on_tls_info(const SSL* ssl, int where, int value) {
  if (!(where & SSL_CB_ALERT) || (value >> 8) != SSL3_AL_FATAL) return;
  auto* state = static_cast<State*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ssl_state_index()));
  if (state) state->tls_alert = true;
}

// Every new connection, redirect targets included, gets the same trust.
CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
  auto* state = static_cast<State*>(user);
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  state->trust->apply_to(ctx);
  SSL_CTX_set_ex_data(ctx, ssl_state_index(), state);
  SSL_CTX_set_info_callback(ctx, on_tls_info);
  return CURLE_OK;
}

// The connection is up and the request is about to go: from now on the idle timer counts.
int on_prereq(void* user, char*, char*, int, int) {
  auto* state = static_cast<State*>(user);
  state->connected = true;
  state->idle_armed = true;
  state->activity();
  return CURL_PREREQFUNC_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  state->activity();
  // Trailers of a chunked body come here too: they change nothing.
  if (state->headers_complete) return length;
  if (line.rfind("HTTP/", 0) == 0) {
    state->head = parse_status_line(line);
    return length;
  }
  if (line != "\r\n" && line != "\n") {
    if (auto value = header_value(line, "content-length")) {
      state->head.content_length = std::string(*value);
    } else if (header_value(line, "location")) {
      state->head.has_location = true;
    }
    return length;
  }
  // The end of one response's headers.
  const ResponseHead& head = state->head;
  if (head.status >= 100 && head.status < 200) return length;
  if (is_followed_redirect(head)) {
    // The next hop connects afresh; its connect time-out bounds it until it is up.
    state->connected = false;
    state->idle_armed = false;
    return length;
  }
  state->headers_complete = true;
  try {
    if (head.status < 200 || head.status > 299) {
      throw DownloadFailure(Fault{FailureStage::final_status},
                            "HTTP Error " + std::to_string(head.status) + ": " + head.reason);
    }
    state->sink->on_headers(head.content_length);
  } catch (const DownloadFailure& failure) {
    state->stop(failure);
    return 0;
  } catch (const std::exception& e) {
    state->stop(DownloadFailure(FailureKind::other, e.what()));
    return 0;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  state->activity();
  try {
    state->sink->on_body(data, size * count);
  } catch (const DownloadFailure& failure) {
    state->stop(failure);
    return 0;
  } catch (const std::exception& e) {
    state->stop(DownloadFailure(Fault{FailureStage::archive_file}, e.what()));
    return 0;
  }
  return size * count;
}

// Runs about once a second while the transfer waits: the time-out applies to each wait for
// data by itself, not to the whole transfer, so libcurl's own limits do not fit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* state = static_cast<State*>(user);
  if (state->idle_armed && Clock::now() - state->last_activity >= state->timeout) {
    state->no_data_in_time = true;
    return 1;
  }
  return 0;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl could not be initialised");
    }
  });
}

template <typename T>
void set(CURL* curl, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl refused an option: ") + curl_easy_strerror(code));
  }
}

}  // namespace

HttpsGet::HttpsGet(const std::string& url, const TlsContext& trust,
                   std::chrono::milliseconds timeout)
    : state_(std::make_unique<State>()) {
  global_init();
  // A fresh handle per download: a reused connection would skip the trust callback.
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("libcurl could not make a request handle");
  state_->curl = curl;
  state_->trust = &trust;
  state_->timeout = timeout;
  State* s = state_.get();

  set(curl, CURLOPT_URL, url.c_str());
  set(curl, CURLOPT_HTTPGET, 1L);
  set(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(curl, CURLOPT_PROTOCOLS_STR, "https");
  set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(curl, CURLOPT_FOLLOWLOCATION, 1L);
  set(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  set(curl, CURLOPT_NOSIGNAL, 1L);
  set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  set(curl, CURLOPT_ERRORBUFFER, s->error_text);

  // Only the chosen trust: without these libcurl loads its own CA file into our store.
  set(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  set(curl, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
  set(curl, CURLOPT_SSL_CTX_DATA, static_cast<void*>(s));

  set(curl, CURLOPT_PREREQFUNCTION, on_prereq);
  set(curl, CURLOPT_PREREQDATA, static_cast<void*>(s));
  set(curl, CURLOPT_HEADERFUNCTION, on_header);
  set(curl, CURLOPT_HEADERDATA, static_cast<void*>(s));
  set(curl, CURLOPT_WRITEFUNCTION, on_body);
  set(curl, CURLOPT_WRITEDATA, static_cast<void*>(s));
  set(curl, CURLOPT_NOPROGRESS, 0L);
  set(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  set(curl, CURLOPT_XFERINFODATA, static_cast<void*>(s));
}

HttpsGet::~HttpsGet() {
  curl_easy_cleanup(state_->curl);
}

std::optional<DownloadFailure> HttpsGet::run(ResponseSink& sink) {
  State& s = *state_;
  s.sink = &sink;
  s.code = curl_easy_perform(s.curl);
  if (s.own_failure) return s.own_failure;
  if (s.code == CURLE_OK) return std::nullopt;

  Fault fault{FailureStage::waiting_for_headers};
  // libcurl's own time-out is the connect time-out; a hop over the limit fails before sending.
  if (!s.connected || s.code == CURLE_SEND_ERROR || s.code == CURLE_OPERATION_TIMEDOUT ||
      s.code == CURLE_TOO_MANY_REDIRECTS) {
    fault.stage = FailureStage::sending_request;
  } else if (s.headers_complete) {
    fault.stage = FailureStage::reading_body;
  }
  fault.no_data_in_time = s.no_data_in_time;
  fault.tls_layer = s.tls_alert;
  std::string text = s.error_text[0] ? s.error_text : curl_easy_strerror(s.code);
  if (s.no_data_in_time) {
    text = "no data received within " + std::to_string(s.timeout.count()) + " ms";
  }
  return DownloadFailure(fault, text);
}

bool HttpsGet::ended_early() const {
  return state_->code == CURLE_PARTIAL_FILE;
}

}  // namespace install
