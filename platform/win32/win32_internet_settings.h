// platform::InternetSettings through WinHTTP: the current user's proxy settings as
// WinHttpGetIEProxyConfigForCurrentUser reads them, and automatic detection or a proxy script
// evaluated by WinHttpGetProxyForUrl, on a thread of its own so that a slow look-up is given up.
#pragma once

#include "platform/internet_settings.h"

namespace platform::win32 {

class Win32InternetSettings : public InternetSettings {
 public:
  ProxySettings proxy_settings() override;
  std::string proxies_for(const std::string& url, const std::string& script_url,
                          std::chrono::milliseconds bound) override;
  std::optional<std::string> environment_variable(const std::string& name) override;
};

}  // namespace platform::win32
