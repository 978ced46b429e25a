#include "install/download/proxy_routes.h"

#include <exception>

#include "app/trovane.h"
#include "platform/internet_settings.h"
#include "platform/network.h"

namespace install {
namespace {

// How long a proxy of a list may take to accept a connection before the next one is tried.
constexpr std::chrono::seconds kProxyConnectTimeout{5};

}  // namespace

ProxyRoutes::ProxyRoutes(platform::InternetSettings& settings, platform::NetworkProbe& probe,
                         std::chrono::milliseconds bound)
    : settings_(settings), probe_(probe), bound_(bound) {}

ProxyRoute ProxyRoutes::route_for(const std::string& url) {
  const UrlHost target = url_host_of(url);
  const std::string key = target.scheme + "://" + target.host + ":" + std::to_string(target.port);
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto known = known_.find(key); known != known_.end()) return known->second;
  ProxyRoute route = look_up(url, target);
  known_.emplace(key, route);
  return route;
}

std::optional<ProxyRoute> ProxyRoutes::from_environment(const UrlHost& target) {
  const auto variable = [this](const char* name) -> std::optional<std::string> {
    try {
      auto value = settings_.environment_variable(name);
      if (value && !value->empty()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  };
  // As libcurl reads them: the scheme's own variable first, then all_proxy.
  const std::string scheme_variable = target.scheme + "_proxy";
  for (const std::string& name : {scheme_variable, std::string("all_proxy")}) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string named = name;  // as the user spelled it
    auto value = variable(name.c_str());
    if (!value) {
      value = variable(upper.c_str());
      named = upper;
    }
    if (!value) continue;
    auto no_proxy = variable("no_proxy");
    if (!no_proxy) no_proxy = variable("NO_PROXY");
    if (no_proxy && no_proxy_names(*no_proxy, target.host)) return ProxyRoute{};
    auto server = parse_proxy_server(*value);
    if (!server) continue;  // an address that names no proxy is passed over, as libcurl does
    return ProxyRoute{std::move(server), "the " + named + " variable", {}};
  }
  return std::nullopt;
}

ProxyRoute ProxyRoutes::first_that_answers(const std::vector<ProxyEntry>& entries,
                                           const std::string& source) {
  const auto route_of = [&source](const ProxyEntry& entry) {
    return entry ? ProxyRoute{entry, source, {}} : ProxyRoute{};
  };
  if (entries.size() == 1) return route_of(entries.front());
  for (const ProxyEntry& entry : entries) {
    if (!entry) return {};
    try {
      probe_.connect(entry->host, entry->port, kProxyConnectTimeout);
      return route_of(entry);
    } catch (const std::exception&) {
      // The next one, as a browser tries them.
    }
  }
  // None answers: the first one, whose failure the run then reports.
  return route_of(entries.front());
}

ProxyRoute ProxyRoutes::look_up(const std::string& url, const UrlHost& target) {
  if (auto route = from_environment(target)) return *route;
  platform::ProxySettings windows;
  try {
    windows = settings_.proxy_settings();
  } catch (const std::exception&) {
    return {};
  }
  // Automatic detection and the script each have a bound of their own, in Windows' order: a
  // detection that takes all of its time (DNS and DHCP look-ups on a network without WPAD) still
  // leaves the script its turn.
  std::vector<std::string> notes;
  const auto evaluated = [&](const std::string& script_url) -> std::optional<ProxyRoute> {
    try {
      const ProxyList list =
          parse_proxy_list(settings_.proxies_for(url, script_url, bound_), target.scheme);
      auto route = from_list(
          list, script_url.empty() ? "automatic detection" : "the proxy script " + script_url);
      if (!list.entries.empty()) return route;
      notes.insert(notes.end(), route.notes.begin(), route.notes.end());
    } catch (const std::exception&) {
      // The next setting.
    }
    return std::nullopt;
  };
  std::optional<ProxyRoute> route;
  if (windows.auto_detect) route = evaluated("");
  if (!route && !windows.script_url.empty()) route = evaluated(windows.script_url);
  if (!route && !windows.proxy.empty() && !bypasses_proxy(windows.bypass, target)) {
    const ProxyList list = parse_proxy_list(windows.proxy, target.scheme);
    route = from_list(list, "Windows' Internet settings");
  }
  if (!route) route = ProxyRoute{};
  route->notes.insert(route->notes.begin(), notes.begin(), notes.end());
  return *route;
}

ProxyRoute ProxyRoutes::from_list(const ProxyList& list, const std::string& source) {
  ProxyRoute route = list.entries.empty() ? ProxyRoute{} : first_that_answers(list.entries, source);
  for (const std::string& socks : list.passed_over) {
    route.notes.push_back("[*] The SOCKS proxy " + socks + " (" + source +
                          ") is passed over: the download does not use SOCKS");
  }
  return route;
}

}  // namespace install

install::ProxyRoutes& Trovane::_proxy_routes() {
  if (!proxy_routes_) {
    proxy_routes_ = std::make_unique<install::ProxyRoutes>(system().internet, system().network,
                                                           settings().proxy_lookup_bound);
  }
  return *proxy_routes_;
}

void Trovane::_begin_network_run() {
  proxy_routes_.reset();
  inspected_hosts_.clear();
}
