// The user's proxy settings ("Internet Options") and the proxy look-ups that Windows makes from
// them, as WinHTTP gives them to a program for the current user; and the tool's own environment,
// whose proxy variables come first.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform {

struct ProxySettings {
  bool auto_detect = false;  // "Automatically detect settings" (WPAD)
  std::string script_url;    // "Use setup script": the proxy script's address; empty: none
  std::string proxy;         // the manual proxy ("host:port" or "http=a:1;https=b:2"); empty: none
  std::string bypass;        // the manual proxy's exceptions, ";"-separated ("<local>", "*.corp")
};

class InternetSettings {
 public:
  virtual ~InternetSettings() = default;

  // The current user's settings. Throws platform::Error when they cannot be read.
  virtual ProxySettings proxy_settings() = 0;

  // The proxies that automatic detection (with an empty `script_url`) or the proxy script at
  // `script_url` names for `url`, as the script's answer ("PROXY a:1; DIRECT") or WinHTTP's list
  // ("a:1;b:2"; "DIRECT" for none). Gives up after about `bound`. Throws platform::Error when the
  // look-up fails, finds no script or takes longer.
  virtual std::string proxies_for(const std::string& url, const std::string& script_url,
                                  std::chrono::milliseconds bound) = 0;

  // A variable of the tool's own environment (on Windows any letter case); absent when unset.
  virtual std::optional<std::string> environment_variable(const std::string& name) = 0;
};

}  // namespace platform
