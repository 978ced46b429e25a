// The proxy of each address that one Install / Update run fetches, found as Windows finds it for
// the current user: the tool's https_proxy / all_proxy variable first (with no_proxy), then
// automatic detection, then the proxy script, then the manual proxy and its exceptions; direct
// when none of them names one. Automatic detection and the script are bounded each on its own
// and fall through to the next setting when they fail or take too long, so a look-up takes at
// most two bounds and the proxies' connection tries. Each host is looked up once per run. Where
// several proxies are named in turn, the first that takes a connection is used.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "install/download/proxy_rules.h"

namespace platform {
class InternetSettings;
class NetworkProbe;
}  // namespace platform

namespace install {

struct ProxyRoute {
  std::optional<ProxyServer> proxy;  // none: direct
  // Where the proxy came from: "Windows' Internet settings", "the proxy script {address}",
  // "automatic detection" or "the https_proxy variable"; empty when direct.
  std::string source;
  // Lines about proxies of the settings that were passed over (SOCKS), for the log.
  std::vector<std::string> notes;
};

class ProxyRoutes {
 public:
  // `bound`: the longest that automatic detection, and then the script, may each take for one host.
  ProxyRoutes(platform::InternetSettings& settings, platform::NetworkProbe& probe,
              std::chrono::milliseconds bound);

  // The route of `url`; never throws (a setting that cannot be read is passed over).
  ProxyRoute route_for(const std::string& url);

 private:
  ProxyRoute look_up(const std::string& url, const UrlHost& target);
  std::optional<ProxyRoute> from_environment(const UrlHost& target);
  // The first usable entry of `entries` (a proxy that takes a connection, or DIRECT).
  ProxyRoute first_that_answers(const std::vector<ProxyEntry>& entries, const std::string& source);
  // The route of a list, with a note for each SOCKS proxy it names.
  ProxyRoute from_list(const ProxyList& list, const std::string& source);

  platform::InternetSettings& settings_;
  platform::NetworkProbe& probe_;
  std::chrono::milliseconds bound_;
  std::mutex mutex_;
  std::map<std::string, ProxyRoute> known_;  // by "scheme://host:port"
};

}  // namespace install
