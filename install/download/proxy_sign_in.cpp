#include "install/download/proxy_sign_in.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "install/download/curl_option.h"
#include "platform/winpath.h"

namespace install {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};

// A part of a parsed address; none when it has no such part.
std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::unique_ptr<char, TextFree> owned(text);
  return std::string(text);
}

// The proxy's address as libcurl reads it for CURLOPT_PROXY, or null when it cannot.
std::unique_ptr<CURLU, UrlFree> parsed(const ProxyServer& proxy) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, proxy.address().c_str(),
                           CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  auto host = part_of(url.get(), CURLUPART_HOST);
  if (host && host->size() > 1 && host->front() == '[') host = host->substr(1, host->size() - 2);
  const auto port = part_of(url.get(), CURLUPART_PORT);
  if (!host || platform::winpath::to_lower(*host) != platform::winpath::to_lower(proxy.host) ||
      (port && *port != std::to_string(proxy.port))) {
    return nullptr;
  }
  return url;
}

}  // namespace

bool libcurl_takes(const ProxyServer& proxy) {
  return parsed(proxy) != nullptr;
}

bool use_proxy(void* handle, const std::optional<ProxyServer>& proxy) {
  CURL* curl = handle;
  const auto set = [curl](CURLoption option, auto value) { set_option(curl, option, value); };
  // Always explicit, every hop: libcurl would otherwise read https_proxy and no_proxy itself, and
  // a hop's credentials must not stay for the next hop's proxy.
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_PROXYUSERNAME, static_cast<const char*>(nullptr));
  set(CURLOPT_PROXYPASSWORD, static_cast<const char*>(nullptr));
  set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
  if (!proxy) {
    set(CURLOPT_PROXY, "");
    return true;
  }
  set(CURLOPT_PROXY, (proxy->scheme + "://" + proxy->text()).c_str());
  const auto url = parsed(*proxy);
  if (!url) return false;
  const auto user = part_of(url.get(), CURLUPART_USER, CURLU_URLDECODE);
  const auto password = part_of(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  if (user || password) {
    set(CURLOPT_PROXYUSERNAME, user.value_or("").c_str());
    set(CURLOPT_PROXYPASSWORD, password.value_or("").c_str());
    set(CURLOPT_PROXYAUTH,
        static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    return true;
  }
#ifdef _WIN32
  // No password is ever stored or sent in the clear: Windows gives libcurl the signed-in user's
  // own credentials for a proxy that asks.
  if (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI) {
    set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    set(CURLOPT_PROXYUSERPWD, ":");
  }
#endif
  return true;
}

}  // namespace install
