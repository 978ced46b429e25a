// Installing behind a proxy: the proxy that the user's Windows settings, a proxy script or the
// https_proxy variable names, the connectivity probe going where the connection goes, a proxy that
// asks for a sign-in, and an HTTPS-inspecting proxy judged by Windows' stores. Run against the
// HTTPS test server and its proxies, with the settings in the emulated Windows' registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "install/download/proxy_rules.h"
#include "install/install_checks.h"
#include "install/work_folder.h"
#include "platform/connection_settings.h"
#include "platform/error.h"
#include "platform/winpath.h"
#include "tests/install/download/download_fixture.h"
#include "tests/install/download/trust_fixture.h"
#include "tests/support/published_checksums.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kComplete = "[OK] Download complete";
constexpr const char* kProbeStart = "[*] Checking network connectivity...";
// A loopback address where nothing listens: a proxy that is down.
constexpr const char* kDownProxy = "127.0.0.2:3128";

// Sets an environment variable for one scope, as a user's shell would have set it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

platform::ProxySettings manual(const std::string& proxy, const std::string& bypass = "") {
  return {false, "", proxy, bypass};
}
platform::ProxySettings with_script(const std::string& script_url, const std::string& proxy = "") {
  return {false, script_url, proxy, ""};
}

std::string host_port(const std::string& proxy_url) {
  return proxy_url.substr(proxy_url.find("://") + 3);
}

class DownloadProxy : public DownloadTest {
 protected:
  void SetUp() override {
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
  }

  // The user's "Internet Options", as Windows stores them.
  void set_internet_settings(const platform::ProxySettings& settings) {
    emulated.windows.set_value(platform::RegistryRoot::current_user, platform::kConnectionsKey,
                               platform::kDefaultConnectionSettings, platform::RegistryType::binary,
                               platform::format_connection_settings(settings));
  }

  // The probe, then the download (with the checksum list when `verify`), as Install / Update
  // runs them.
  bool probe_then_download(const Trovane::Settings& settings, bool verify = false) {
    emulated.window.log.clear();
    Trovane& app = emulated.start(files, settings);
    app._begin_network_run();
    requests_before_ = server().requests().size();
    if (!install::check_connectivity(app)) return false;
    work_folder = install::work_folder_path(files);
    install::recreate_work_folder(files, work_folder);
    zip_path = platform::winpath::join(work_folder, "ffmpeg.zip");
    return verify ? app._download_and_verify(zip_path) : app._download_ffmpeg(zip_path);
  }
  bool probe_then_download(const std::string& url) {
    return probe_then_download(settings_for(url));
  }

  std::vector<std::string> requests() const {
    auto all = server().requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(requests_before_), all.end()};
  }
  // Where the connectivity probe connected.
  std::vector<std::string> probed() const {
    std::vector<std::string> places;
    for (const auto& a : emulated.network.attempts()) {
      places.push_back(a.host + ":" + std::to_string(a.port));
    }
    return places;
  }
  std::string using_line(const std::string& proxy, const std::string& source) const {
    return "[*] Using the proxy " + proxy + " (" + source + ")";
  }

  std::size_t requests_before_ = 0;
};

// The manual proxy of Windows' settings, with its exceptions: a host that only the proxy can
// reach (no resolver here knows it) is fetched through the proxy, the probe going to the proxy.
TEST_F(DownloadProxy, ManualProxyAndItsExceptions) {
  const std::string proxy = host_port(server().proxy());
  set_internet_settings(manual(proxy, "<local>;*.example.org"));
  ASSERT_TRUE(probe_then_download(server().proxied_name_url("/bytes/1000"))) << log_text();
  EXPECT_EQ(log()[0], kProbeStart);
  EXPECT_EQ(log()[1], using_line(proxy, "Windows' Internet settings"));
  EXPECT_EQ(last_line(), kComplete);
  EXPECT_EQ(probed(), std::vector<std::string>{proxy});
  EXPECT_THAT(requests(), Contains(StartsWith("CONNECT downloads.trovane.test:")));

  // "localhost" has no dot: <local> sends it past the proxy, and nothing new is logged.
  ASSERT_TRUE(probe_then_download(server().url("/bytes/1000"))) << log_text();
  EXPECT_THAT(log(), Not(Contains(StartsWith("[*] Using the proxy"))));
  EXPECT_THAT(requests(), Not(Contains(StartsWith("CONNECT"))));
  EXPECT_EQ(probed().back(), "localhost:443");

  // A per-protocol setting: the https= entry serves, after a note on the SOCKS one; an
  // exception for http addresses only leaves https ones to the proxy.
  set_internet_settings(
      manual("socks=127.0.0.1:1080 http=" + std::string(kDownProxy) + ";https=http://" + proxy,
             "http://localhost"));
  ASSERT_TRUE(probe_then_download(server().url("/bytes/1000"))) << log_text();
  EXPECT_EQ(log()[1],
            "[*] The SOCKS proxy 127.0.0.1:1080 (Windows' Internet settings) is passed "
            "over: the download does not use SOCKS");
  EXPECT_EQ(log()[2], using_line(proxy, "Windows' Internet settings"));
  EXPECT_THAT(requests(), Contains(StartsWith("CONNECT localhost:")));
}

// The tool's own https_proxy comes first, whatever Windows' settings say; its no_proxy too.
TEST_F(DownloadProxy, TheEnvironmentVariableWinsOverTheSettings) {
  set_internet_settings(manual(kDownProxy));
  {
    ScopedVariable variable("https_proxy", server().proxy());
    ASSERT_TRUE(probe_then_download(server().url("/bytes/1000"))) << log_text();
    EXPECT_EQ(log()[1], using_line(host_port(server().proxy()), "the https_proxy variable"));
    EXPECT_THAT(requests(), Contains(StartsWith("CONNECT localhost:")));

    ScopedVariable exception("no_proxy", "example.org,localhost");
    ASSERT_TRUE(probe_then_download(server().url("/bytes/1000"))) << log_text();
    EXPECT_THAT(log(), Not(Contains(StartsWith("[*] Using the proxy"))));
    EXPECT_THAT(requests(), Not(Contains(StartsWith("CONNECT"))));
  }
}

// A script names two proxies, the first of them down: the second one serves.
TEST_F(DownloadProxy, AScriptsProxiesAreTriedInOrder) {
  const std::string proxy = host_port(server().proxy());
  const std::string script =
      server().proxy_script("PROXY " + std::string(kDownProxy) + "; PROXY " + proxy + "; DIRECT");
  set_internet_settings(with_script(script));
  emulated.network.outcome = [](const std::string& host) {
    if (host == "127.0.0.2") throw platform::SocketError("connect to 127.0.0.2:3128: refused");
  };
  ASSERT_TRUE(probe_then_download(server().proxied_name_url("/bytes/1000"))) << log_text();
  EXPECT_EQ(log()[1], using_line(proxy, "the proxy script " + script));
  EXPECT_THAT(requests(), Contains(StartsWith("GET /pac?answer=")));
  EXPECT_THAT(requests(), Contains(StartsWith("CONNECT downloads.trovane.test:")));
}

// A script that never comes is given up after the bound, and the manual proxy serves.
TEST_F(DownloadProxy, ALookUpThatTakesTooLongFallsToTheNextSetting) {
  const std::string proxy = host_port(server().proxy());
  set_internet_settings(with_script(server().silent_proxy() + "/proxy.pac", proxy));
  auto settings = settings_for(server().url("/bytes/1000"));
  settings.proxy_lookup_bound = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(probe_then_download(settings)) << log_text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(log()[1], using_line(proxy, "Windows' Internet settings"));
}

// A proxy that still answers 407: a network failure that names it, nothing kept.
TEST_F(DownloadProxy, AProxyThatAsksForASignIn) {
  const std::string proxy = host_port(server().auth_proxy());
  set_internet_settings(manual(proxy));
  EXPECT_FALSE(probe_then_download(server().url("/bytes/1000")));
  EXPECT_EQ(last_line(), "[X] Network error: the proxy " + proxy +
                             " asks for a sign-in that the tool could not give (HTTP 407)");
  EXPECT_FALSE(archive_exists());
}

// A proxy that inspects HTTPS: its CA in Windows' ROOT store lets the download go on, with one
// line and the digest still checked; without it, the chain is refused and its issuer named.
TEST_F(DownloadProxy, AnInspectingProxyIsJudgedByWindowsStores) {
  set_internet_settings(manual(host_port(server().mitm_proxy())));
  const std::string archive = "inspected.zip";
  const std::string body = HttpsServer::body(3000);
  std::ofstream(server().serve_root() / archive, std::ios::binary) << body;
  std::ofstream(server().serve_root() / "inspected.sha256")
      << sha256_hex(body) << "  " << archive << "\n";
  auto settings = settings_for(server().url("/files/" + archive));
  settings.checksum_url = server().url("/files/inspected.sha256");

  emulated.windows.supply_stores(
      {{"ROOT", {store_entry(der_of(server().certificates().unknown_ca()))}}}, {});
  ASSERT_TRUE(probe_then_download(settings, true)) << log_text();
  EXPECT_THAT(log(), Contains("[*] The connection to localhost is inspected by Trovane Unknown CA, "
                              "which Windows trusts; the archive is still checked against the "
                              "publisher's SHA-256."));
  EXPECT_EQ(last_line(), "[OK] SHA-256 matches the published checksum");
  // Once for the run, though the list and the archive each came through the proxy.
  EXPECT_THAT(log(), Contains(HasSubstr("is inspected by")).Times(1));
  EXPECT_THAT(requests(), Contains(StartsWith("GET /files/inspected.sha256")));

  emulated.windows.supply_stores({{"ROOT", {store_entry(der_of(server().ca_file()))}}}, {});
  EXPECT_FALSE(probe_then_download(settings));
  const auto lines = log();
  EXPECT_EQ(lines[lines.size() - 2],
            "[X] Network error: the certificate of localhost is issued by Trovane Unknown CA, "
            "which neither the tool nor Windows trusts");
  EXPECT_EQ(lines.back(),
            "    If your network inspects HTTPS, its administrators can add their certificate to "
            "Windows.");
  EXPECT_FALSE(archive_exists());
}

}  // namespace
