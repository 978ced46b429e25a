#include "install/download/https_get.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "install/download/content_length.h"
#include "install/download/proxy_routes.h"
#include "install/download/tls_context.h"
#include "install/download/transfer_group.h"
#include "platform/winpath.h"

namespace install {

namespace {

constexpr long kReadBufferSize = 100 * 1024;

constexpr long kMaxRedirects = 10;
// The longest a transfer sleeps between looks at its idle timer while nothing happens.
constexpr std::chrono::milliseconds kLongestPoll{1000};

using Clock = std::chrono::steady_clock;

// The head of one response (there is one per hop, and "100 Continue" ones).
struct ResponseHead {
  long status = 0;
  std::string reason;
  bool has_location = false;  // a "location" that libcurl follows: the first one, not blank
  bool location_is_plain_http = false;  // that location's scheme is "http"
  std::vector<std::string> content_lengths;
  bool chunked = false;
  ResponseHeaders fields;  // the fields that the receiver reads; the length is set at the end
};

// Keeps the first value of a field.
void keep_first(std::optional<std::string>& field, std::string_view value) {
  if (!field) field.emplace(value);
}

// As libcurl decides it: a 3xx with a usable location is followed, anything else is final.
bool is_followed_redirect(const ResponseHead& head, bool following) {
  return following && head.status >= 300 && head.status < 400 && head.has_location;
}

// Whether a location names the "http" scheme, written in any letter case.
bool is_plain_http(std::string_view location) {
  return platform::winpath::to_lower(location.substr(0, 5)) == "http:";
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
  head.fields.status = head.status;
  if (second != std::string_view::npos) head.reason = std::string(rest.substr(second + 1));
  return head;
}

int ssl_state_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct HttpsGet::State {
  CURL* curl = nullptr;
  std::unique_ptr<curl_slist, SlistFree> request_headers;
  bool follow_redirects = true;
  bool range_asked = false;  // every final status goes to the receiver
  const TlsContext* trust = nullptr;
  ProxyRoutes* routes = nullptr;
  std::string first_url;  // where each run starts
  std::string hop_url;    // of the request being made
  ProxyRoute route;       // of that request
  long hops = 0;          // redirects followed in this run
  bool redirect_pending = false;  // this hop's answer is a redirect to follow
  // The chain of the last handshake had an issuer that neither the trust nor the system knows.
  std::optional<UnknownIssuer> refused_issuer;
  std::chrono::milliseconds timeout{0};
  ResponseSink* sink = nullptr;
  char error_text[CURL_ERROR_SIZE] = {};

  ResponseHead head;              // of the response being received
  bool connected = false;         // this hop's connection is up; the request goes out next
  bool headers_complete = false;  // of the final response
  // From the request on, every wait for data is bounded by the time-out; while a hop connects,
  // libcurl's connect time-out bounds it instead.
  bool idle_armed = false;
  Clock::time_point last_data;
  bool no_data_in_time = false;
  bool tls_alert = false;  // a fatal TLS alert was sent or received
  bool sink_has_all = false;  // the receiver ended the transfer: a success
  std::optional<DownloadFailure> own_failure;
  CURLcode code = CURLE_OK;

  void data_received() { last_data = Clock::now(); }

  bool idle_expired() const { return idle_armed && Clock::now() - last_data >= timeout; }

  // How long the transfer may sleep before the idle timer must be looked at again.
  int poll_wait_ms() const {
    if (!idle_armed) return static_cast<int>(kLongestPoll.count());
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(last_data + timeout - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(1), kLongestPoll).count());
  }

  // Keeps the first failure of a callback, which then makes libcurl stop.
  void stop(DownloadFailure failure) {
    if (!own_failure) own_failure = std::move(failure);
  }

  // The head just received is the final response's: a failing status stops the transfer, a
  // success goes to the sink, which then receives the body. False when the transfer stops.
  bool deliver_final_head();

  // The next request goes to `url`, through the proxy that its route names.
  void aim_at(const std::string& url);

  // What one response leaves behind, cleared before the next request.
  void clear_response() {
    error_text[0] = '\0';
    head = {};
    connected = false;
    headers_complete = false;
    idle_armed = false;
    no_data_in_time = false;
    tls_alert = false;
    sink_has_all = false;
    redirect_pending = false;
    refused_issuer.reset();
    own_failure.reset();
    code = CURLE_OK;
  }
};

namespace {

using State = HttpsGet::State;

// Every byte read from the connection, also a piece of a TLS record or of a header line, is
// data that keeps the transfer alive.
long on_bio(BIO* bio, int operation, const char*, std::size_t, int, long, int result,
            std::size_t* processed) {
  if (operation == (BIO_CB_READ | BIO_CB_RETURN) && result > 0 && processed && *processed > 0) {
    reinterpret_cast<State*>(BIO_get_callback_arg(bio))->data_received();
  }
  return result;
}

// libcurl gives each TLS session its reading BIO before the handshake starts: hooked there, the
// idle timer sees bytes as they arrive, not records or header lines once they are complete.
void on_tls_info(const SSL* ssl, int where, int value) {
  auto* state = static_cast<State*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ssl_state_index()));
  if (!state) return;
  if (where & SSL_CB_HANDSHAKE_START) {
    BIO* bio = SSL_get_rbio(ssl);
    if (bio && BIO_get_callback_ex(bio) != on_bio) {
      BIO_set_callback_ex(bio, on_bio);
      BIO_set_callback_arg(bio, reinterpret_cast<char*>(state));
    }
  }
  if ((where & SSL_CB_ALERT) && (value >> 8) == SSL3_AL_FATAL) state->tls_alert = true;
}

// The verification errors of a chain whose issuer the trust does not hold.
bool issuer_unknown(int error) {
  return error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
         error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
         error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
         error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
         error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

std::string name_text(X509_NAME* name) {
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at >= 0) {
    unsigned char* text = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (length > 0) {
      std::string common_name(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
      OPENSSL_free(text);
      return common_name;
    }
    OPENSSL_free(text);
  }
  char* line = X509_NAME_oneline(name, nullptr, 0);
  std::string whole = line ? line : "an unnamed CA";
  OPENSSL_free(line);
  return whole;
}

// The chain as the server sent it, and the CA at its top: the issuer of its last certificate
// (the subject, when that one issued itself).
UnknownIssuer describe_chain(X509_STORE_CTX* ctx, const std::string& host) {
  UnknownIssuer chain{host, {}, {}};
  STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(ctx);
  X509* top = X509_STORE_CTX_get0_cert(ctx);
  for (int i = 0; sent && i < sk_X509_num(sent); ++i) {
    X509* cert = sk_X509_value(sent, i);
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) continue;
    chain.chain.emplace_back(der, der + length);
    OPENSSL_free(der);
    top = cert;
  }
  if (top) chain.issuer = name_text(X509_get_issuer_name(top));
  return chain;
}

// The trust decides first; where it does not know a chain's issuer, the system may vouch for it.
int verify_peer_chain(X509_STORE_CTX* ctx, void* user) {
  auto* state = static_cast<State*>(user);
  if (X509_verify_cert(ctx) == 1) return 1;
  const IssuerCheck& check = state->trust->issuer_check();
  if (!check || !issuer_unknown(X509_STORE_CTX_get_error(ctx))) return 0;
  UnknownIssuer chain = describe_chain(ctx, url_host(state->hop_url));
  std::optional<bool> trusted;
  try {
    trusted = check(chain);
  } catch (const std::exception&) {
    trusted.reset();
  }
  if (!trusted) return 0;
  if (*trusted) {
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
  }
  chain.chain.clear();
  state->refused_issuer = std::move(chain);
  return 0;
}

// Every new connection, redirect targets included, gets the same trust.
CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
  auto* state = static_cast<State*>(user);
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  state->trust->apply_to(ctx);
  if (state->trust->issuer_check()) SSL_CTX_set_cert_verify_callback(ctx, verify_peer_chain, state);
  SSL_CTX_set_ex_data(ctx, ssl_state_index(), state);
  SSL_CTX_set_info_callback(ctx, on_tls_info);
  return CURLE_OK;
}

// A new connection is being made (to the server or to a proxy): its connect time-out bounds it.
int on_new_socket(void* user, curl_socket_t, curlsocktype) {
  auto* state = static_cast<State*>(user);
  state->connected = false;
  state->idle_armed = false;
  return CURL_SOCKOPT_OK;
}

// The connection is up (a new one, or the last hop's) and the request is about to go: from now
// on the idle timer counts.
int on_prereq(void* user, char*, char*, int, int) {
  auto* state = static_cast<State*>(user);
  // A connection kept from an earlier transfer still reports to the transfer that made it.
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(state->curl, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK && tls &&
      tls->backend == CURLSSLBACKEND_OPENSSL && tls->internals) {
    SSL* ssl = static_cast<SSL*>(tls->internals);
    SSL_CTX_set_ex_data(SSL_get_SSL_CTX(ssl), ssl_state_index(), state);
    BIO* bio = SSL_get_rbio(ssl);
    if (bio && BIO_get_callback_ex(bio) == on_bio) {
      BIO_set_callback_arg(bio, reinterpret_cast<char*>(state));
    }
  }
  state->connected = true;
  state->idle_armed = true;
  state->data_received();
  return CURL_PREREQFUNC_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  // Trailers of a chunked body come here too: they change nothing.
  if (state->headers_complete) return length;
  ResponseHead& head = state->head;
  if (line.rfind("HTTP/", 0) == 0) {
    head = parse_status_line(line);
    return length;
  }
  if (line != "\r\n" && line != "\n") {
    if (auto value = header_value(line, "content-length")) {
      head.content_lengths.emplace_back(*value);
    } else if (auto ranges = header_value(line, "accept-ranges")) {
      keep_first(head.fields.accept_ranges, *ranges);
    } else if (auto range = header_value(line, "content-range")) {
      keep_first(head.fields.content_range, *range);
    } else if (auto etag = header_value(line, "etag")) {
      keep_first(head.fields.etag, *etag);
    } else if (auto modified = header_value(line, "last-modified")) {
      keep_first(head.fields.last_modified, *modified);
    } else if (auto location = header_value(line, "location")) {
      // libcurl follows the first location that is not blank.
      if (!head.has_location && !location->empty()) {
        head.has_location = true;
        head.location_is_plain_http = is_plain_http(*location);
      }
    } else if (auto coding = header_value(line, "transfer-encoding")) {
      head.chunked = head.chunked || is_chunked(*coding);
    }
    return length;
  }
  // The end of one response's head.
  if (head.status >= 100 && head.status < 200) return length;
  if (const auto length_field = announced_length(head.content_lengths, head.chunked);
      length_field.conflict) {
    state->stop(DownloadFailure(Fault{FailureStage::content_length},
                                "the response announces two different lengths: '" +
                                    length_field.conflict->first + "' and '" +
                                    length_field.conflict->second + "'"));
    return 0;
  }
  if (is_followed_redirect(head, state->follow_redirects)) {
    // Over plain http anyone on the way could hand over another archive.
    if (head.location_is_plain_http) {
      state->stop(DownloadFailure(Fault{FailureStage::sending_request},
                                  "refused to follow a redirect to a plain http:// address"));
      return 0;
    }
    // Followed once this answer ends, its body drained: the idle timer keeps bounding that wait.
    state->redirect_pending = true;
    return length;
  }
  return state->deliver_final_head() ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<State*>(user);
  if (state->redirect_pending) return size * count;  // a redirect's body, drained
  // A body with no final head yet: libcurl did not follow what looked like a redirect, so that
  // response is the final one.
  if (!state->headers_complete && !state->deliver_final_head()) return 0;
  try {
    state->sink->on_body(data, size * count);
    if (state->sink->has_all()) {
      state->sink_has_all = true;
      return 0;  // libcurl stops the transfer and closes its connection
    }
  } catch (const DownloadFailure& failure) {
    state->stop(failure);
    return 0;
  } catch (const std::exception& e) {
    state->stop(DownloadFailure(Fault{FailureStage::archive_file}, e.what()));
    return 0;
  }
  return size * count;
}

template <typename T>
void set(CURL* curl, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl refused an option: ") + curl_easy_strerror(code));
  }
}

}  // namespace

bool HttpsGet::State::deliver_final_head() {
  headers_complete = true;
  try {
    // A request for a range leaves every answer to its receiver, which takes only a 206.
    if (!range_asked && (head.status < 200 || head.status > 299)) {
      throw DownloadFailure::refused(head.status, head.reason);
    }
    head.fields.content_length = announced_length(head.content_lengths, head.chunked).value;
    sink->on_headers(head.fields);
  } catch (const DownloadFailure& failure) {
    stop(failure);
    return false;
  } catch (const std::exception& e) {
    stop(DownloadFailure(FailureKind::other, e.what()));
    return false;
  }
  return true;
}

void HttpsGet::State::aim_at(const std::string& url) {
  hop_url = url;
  set(curl, CURLOPT_URL, url.c_str());
  route = routes ? routes->route_for(url) : ProxyRoute{};
  // Always explicit: libcurl would otherwise read https_proxy and no_proxy itself.
  set(curl, CURLOPT_PROXY, route.proxy ? route.proxy->address().c_str() : "");
  set(curl, CURLOPT_NOPROXY, "");
#ifdef _WIN32
  // A proxy that asks for a sign-in gets the signed-in user's own, as browsers give it, where
  // libcurl can ask Windows for it (SSPI); no password is ever stored or sent in the clear.
  if (route.proxy && (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI)) {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
  }
#endif
}

HttpsGet::HttpsGet(const std::string& url, const TlsContext& trust,
                   std::chrono::milliseconds timeout, ProxyRoutes* routes)
    : state_(std::make_unique<State>()) {
  init_curl();
  // A fresh handle per download: a reused connection would skip the trust callback.
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("libcurl could not make a request handle");
  state_->curl = curl;
  state_->trust = &trust;
  state_->timeout = timeout;
  state_->routes = routes;
  state_->first_url = url;
  State* s = state_.get();

  // The body exactly as the server stores it: no content coding, which libcurl would not undo.
  s->request_headers.reset(curl_slist_append(nullptr, "Accept-Encoding: identity"));
  if (!s->request_headers) throw std::runtime_error("libcurl could not make a request header");

  set(curl, CURLOPT_URL, url.c_str());
  set(curl, CURLOPT_HTTPGET, 1L);
  set(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(curl, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed here, hop by hop, each through the proxy of its own host.
  set(curl, CURLOPT_FOLLOWLOCATION, 0L);
  set(curl, CURLOPT_NOSIGNAL, 1L);
  // Larger reads than libcurl's 16 KB default, as curl's own tool asks for: fewer calls per MB.
  set(curl, CURLOPT_BUFFERSIZE, kReadBufferSize);
  set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  set(curl, CURLOPT_ERRORBUFFER, s->error_text);
  set(curl, CURLOPT_HTTPHEADER, s->request_headers.get());
  // Behind a proxy from the environment the header callback would first get the proxy's
  // answer to CONNECT ("200 Connection established"), which is no response of the server.
  set(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // Only the chosen trust: without these libcurl loads its own CA file into our store.
  set(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  set(curl, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
  set(curl, CURLOPT_SSL_CTX_DATA, static_cast<void*>(s));

  set(curl, CURLOPT_SOCKOPTFUNCTION, on_new_socket);
  set(curl, CURLOPT_SOCKOPTDATA, static_cast<void*>(s));
  set(curl, CURLOPT_PREREQFUNCTION, on_prereq);
  set(curl, CURLOPT_PREREQDATA, static_cast<void*>(s));
  set(curl, CURLOPT_HEADERFUNCTION, on_header);
  set(curl, CURLOPT_HEADERDATA, static_cast<void*>(s));
  set(curl, CURLOPT_WRITEFUNCTION, on_body);
  set(curl, CURLOPT_WRITEDATA, static_cast<void*>(s));
  set(curl, CURLOPT_PRIVATE, static_cast<void*>(this));
}

HttpsGet::~HttpsGet() {
  curl_easy_cleanup(state_->curl);
}

std::optional<DownloadFailure> HttpsGet::run(ResponseSink& sink) {
  std::optional<DownloadFailure> result;
  TransferGroup group;
  group.add(*this, sink);
  group.run(
      [&](HttpsGet&, std::optional<DownloadFailure> failure) { result = std::move(failure); });
  return result;
}

void HttpsGet::begin(ResponseSink& sink) {
  State& s = *state_;
  s.sink = &sink;
  s.clear_response();
  s.hops = 0;
  s.aim_at(s.first_url);
}

bool HttpsGet::follow_redirect(int code) {
  State& s = *state_;
  if (code != CURLE_OK || !s.redirect_pending || s.own_failure) return false;
  char* target = nullptr;
  if (curl_easy_getinfo(s.curl, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) {
    return false;
  }
  if (s.hops == kMaxRedirects) {
    s.stop(DownloadFailure(Fault{FailureStage::sending_request},
                           "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed"));
    return false;
  }
  const std::string next(target);
  ++s.hops;
  s.clear_response();
  s.aim_at(next);
  return true;
}

std::optional<DownloadFailure> HttpsGet::end(int code) {
  State& s = *state_;
  s.code = static_cast<CURLcode>(code);
  // A response that ended without its head reaching the sink (a redirect that libcurl did not
  // follow, with no body) is the final one all the same.
  if (s.code == CURLE_OK && !s.own_failure && !s.headers_complete) s.deliver_final_head();
  if (s.sink_has_all && !s.own_failure) return std::nullopt;
  if (s.own_failure) return s.own_failure;
  if (s.code == CURLE_OK) return std::nullopt;

  Fault fault{FailureStage::waiting_for_headers};
  // libcurl's own time-out is the connect time-out; a hop over the limit fails before sending.
  if (!s.connected || s.code == CURLE_SEND_ERROR ||
      (s.code == CURLE_OPERATION_TIMEDOUT && !s.no_data_in_time) ||
      s.code == CURLE_TOO_MANY_REDIRECTS) {
    fault.stage = FailureStage::sending_request;
  } else if (s.headers_complete) {
    fault.stage = FailureStage::reading_body;
  }
  fault.no_data_in_time = s.no_data_in_time;
  fault.tls_layer = s.tls_alert;
  if (s.refused_issuer) {
    DownloadFailure refused(Fault{FailureStage::sending_request},
                            "the certificate of " + s.refused_issuer->host + " is issued by " +
                                s.refused_issuer->issuer +
                                ", which neither the tool nor Windows trusts");
    refused.add_detail("    If your network inspects HTTPS, its administrators can add their "
                       "certificate to Windows.");
    return refused;
  }
  long proxy_answer = 0;
  if (s.route.proxy &&
      curl_easy_getinfo(s.curl, CURLINFO_HTTP_CONNECTCODE, &proxy_answer) == CURLE_OK &&
      proxy_answer == 407) {
    return DownloadFailure(Fault{FailureStage::sending_request},
                           "the proxy " + s.route.proxy->text() +
                               " asks for a sign-in that the tool could not give (HTTP 407)");
  }
  std::string text = s.error_text[0] ? s.error_text : curl_easy_strerror(s.code);
  if (s.no_data_in_time) {
    text = "no data received within " + std::to_string(s.timeout.count()) + " ms";
  }
  return DownloadFailure(fault, text);
}

bool HttpsGet::ended_early() const {
  return state_->code == CURLE_PARTIAL_FILE;
}

void HttpsGet::ask_for(const ByteRange& range, const std::string& url, Redirects redirects) {
  State& s = *state_;
  std::unique_ptr<curl_slist, SlistFree> headers;
  for (const std::string& header :
       {std::string("Accept-Encoding: identity"),
        "Range: bytes=" + std::to_string(range.first) + "-" + std::to_string(range.last),
        "If-Range: " + range.if_range}) {
    curl_slist* longer = curl_slist_append(headers.get(), header.c_str());
    if (!longer) throw std::runtime_error("libcurl could not make a request header");
    headers.release();
    headers.reset(longer);
  }
  set(s.curl, CURLOPT_HTTPHEADER, headers.get());
  s.request_headers = std::move(headers);
  s.first_url = url;
  s.follow_redirects = redirects == Redirects::followed;
  s.range_asked = true;
}

std::string HttpsGet::final_url() const {
  char* url = nullptr;
  if (curl_easy_getinfo(state_->curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return {};
  return url;
}

bool HttpsGet::idle_expired() const {
  return state_->idle_expired();
}

void HttpsGet::mark_idle_expired() {
  state_->no_data_in_time = true;
}

int HttpsGet::poll_wait_ms() const {
  return state_->poll_wait_ms();
}

void* HttpsGet::handle() const {
  return state_->curl;
}

}  // namespace install
