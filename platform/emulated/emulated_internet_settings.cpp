/*
 * Answers proxy questions from the emulated registry, the host environment and a proxy script
 * downloaded with libcurl. The stored settings are read and parsed anew on each call, with nothing
 * cached. A script look-up downloads the text and then searches it with regular expressions for
 * one returned string; the script itself is not run. Failed look-ups are thrown as Error, while an
 * absent registry value or environment variable is an ordinary result.
 */
#include "platform/emulated/emulated_internet_settings.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <regex>

#include "platform/connection_settings.h"
#include "platform/error.h"

namespace platform::emulated {
namespace {

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// Returning fewer bytes than curl delivered makes it abort the transfer, so a script longer than
// 1,048,576 bytes fails the fetch instead of growing in memory.
std::size_t append_text(char* data, std::size_t size, std::size_t count, void* user) {
  auto* text = static_cast<std::string*>(user);
  constexpr std::size_t kLongestScript = 1 << 20;
  if (text->size() + size * count > kLongestScript) return 0;
  text->append(data, size * count);
  return size * count;
}

// The script at a plain http address, the whole fetch bounded by `bound`.
std::string fetch_script(const std::string& url, std::chrono::milliseconds bound) {
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) throw Error(ErrorKind::other, "cannot fetch the proxy script " + url);
  std::string text;
  // Zeroed so that an empty first character means curl left no detail; the message then falls back
  // to curl_easy_strerror.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  // The empty string also keeps curl from picking up a proxy from environment variables such as
  // http_proxy.
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");  // a script is fetched directly
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(bound.count()));
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_text);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &text);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) {
    throw Error(ErrorKind::other, "cannot fetch the proxy script " + url + ": " +
                                      (error[0] ? error : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // curl reports CURLE_OK for HTTP errors too, and by default does not follow redirects, so a 404
  // and a 301 both end here.
  if (status != 200) {
    throw Error(ErrorKind::not_found,
                "cannot fetch the proxy script " + url + ": HTTP " + std::to_string(status));
  }
  return text;
}

}  // namespace

std::optional<std::string> fixed_script_answer(const std::string& script) {
  // Group 1 is the text between the double quotes: `return "PROXY a:1; DIRECT";` yields `PROXY
  // a:1; DIRECT`.
  static const std::regex kReturn(R"re(return\s*"([^"]*)"\s*;?)re");
  static const std::regex kCondition(R"(\b(if|switch|while|for)\b|\?)");
  // The search covers the raw text, so even a comment containing the word "for" or a question mark
  // rules the script out.
  if (std::regex_search(script, kCondition)) return std::nullopt;
  std::optional<std::string> answer;
  for (auto it = std::sregex_iterator(script.begin(), script.end(), kReturn);
       it != std::sregex_iterator(); ++it) {
    // A second match gives no answer, even when both strings are equal.
    if (answer) return std::nullopt;
    answer = (*it)[1].str();
  }
  return answer;
}

ProxySettings EmulatedInternetSettings::proxy_settings() {
  const auto stored =
      registry_.value(RegistryRoot::current_user, kConnectionsKey, kDefaultConnectionSettings);
  if (!stored) return {};  // a new account: direct
  if (stored->type != RegistryType::binary) {
    throw Error(ErrorKind::other, std::string("the value ") + kDefaultConnectionSettings +
                                      " is not REG_BINARY");
  }
  auto settings = parse_connection_settings(stored->text);
  if (!settings) {
    throw Error(ErrorKind::other, std::string("the value ") + kDefaultConnectionSettings +
                                      " is shorter than the settings it announces");
  }
  return *settings;
}

// The address parameter is unnamed because a fixed answer holds for every address.
std::string EmulatedInternetSettings::proxies_for(const std::string&,
                                                  const std::string& script_url,
                                                  std::chrono::milliseconds bound) {
  if (script_url.empty()) {
    throw Error(ErrorKind::not_found, "no proxy script was found on this network");
  }
  const std::string script = fetch_script(script_url, bound);
  auto answer = fixed_script_answer(script);
  if (!answer) {
    throw Error(ErrorKind::other, "the emulated Windows cannot evaluate the proxy script " +
                                      script_url + " (only a fixed answer)");
  }
  return *answer;
}

std::optional<std::string> EmulatedInternetSettings::environment_variable(
    const std::string& name) {
  // A variable set to nothing comes back as an empty string, distinct from an unset one; the copy
  // outlives later changes to the environment.
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace platform::emulated
