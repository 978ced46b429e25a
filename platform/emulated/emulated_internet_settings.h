// The proxy settings of the emulated Windows: the same DefaultConnectionSettings value as Windows
// keeps, in its registry. It resolves the manual proxy and its exceptions as Windows does. It has
// no automatic detection (no WPAD on this network), and it evaluates only the simplest proxy
// script, one that answers every address the same (`return "PROXY a:1; DIRECT";`), fetched over
// plain http; any other script is a failed look-up, which the tool passes over. Scripts with logic
// of their own are tested under Wine, which evaluates them as Windows does.
#pragma once

#include "platform/emulated/emulated_registry.h"
#include "platform/internet_settings.h"

namespace platform::emulated {

class EmulatedInternetSettings : public InternetSettings {
 public:
  explicit EmulatedInternetSettings(EmulatedRegistry& registry) : registry_(registry) {}

  ProxySettings proxy_settings() override;
  std::string proxies_for(const std::string& url, const std::string& script_url,
                          std::chrono::milliseconds bound) override;
  // The host process's environment.
  std::optional<std::string> environment_variable(const std::string& name) override;

 private:
  EmulatedRegistry& registry_;
};

// The fixed answer of a proxy script that has one (`return "...";` its only statement of
// consequence); absent for any script with a condition or more than one answer.
std::optional<std::string> fixed_script_answer(const std::string& script);

}  // namespace platform::emulated
