// The order and bounds of the proxy look-up, against settings whose look-ups take their time:
// automatic detection that uses all of its bound still leaves the proxy script its turn.
#include "install/download/proxy_routes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/internet_settings.h"
#include "platform/network.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 200ms;
const std::string kScript = "http://wpad.corp.test/proxy.pac";

// Detection on a network without WPAD: its DNS and DHCP look-ups take all the time they are
// given. The script answers at once.
class SlowDetection : public platform::InternetSettings {
 public:
  platform::ProxySettings settings{true, kScript, "manual.corp.test:8080", ""};
  std::vector<std::pair<std::string, std::chrono::milliseconds>> asked;  // script, bound

  platform::ProxySettings proxy_settings() override { return settings; }
  std::string proxies_for(const std::string&, const std::string& script_url,
                          std::chrono::milliseconds bound) override {
    asked.emplace_back(script_url, bound);
    if (script_url.empty()) {
      std::this_thread::sleep_for(bound);
      throw platform::Error(platform::ErrorKind::other, "automatic detection timed out");
    }
    return "PROXY script.corp.test:3128";
  }
  std::optional<std::string> environment_variable(const std::string&) override {
    return std::nullopt;
  }
};

class NoConnections : public platform::NetworkProbe {
 public:
  void connect(const std::string&, std::uint16_t, std::chrono::milliseconds) override {
    throw std::runtime_error("no network");
  }
};

TEST(ProxyRoutes, SlowDetectionLeavesTheScriptItsTurn) {
  SlowDetection settings;
  NoConnections probe;
  install::ProxyRoutes routes(settings, probe, kBound);
  const install::ProxyRoute route = routes.route_for("https://github.com/x.zip");
  ASSERT_TRUE(route.proxy);
  EXPECT_EQ(route.proxy->text(), "script.corp.test:3128");
  EXPECT_EQ(route.source, "the proxy script " + kScript);
  // Detection first, as Windows asks, then the script with a whole bound of its own.
  const decltype(settings.asked) expected{{"", kBound}, {kScript, kBound}};
  EXPECT_EQ(settings.asked, expected);

  // Once per host and run: a second address on the same host asks nothing again.
  routes.route_for("https://github.com/y.sha256");
  EXPECT_EQ(settings.asked.size(), 2u);
}

}  // namespace
