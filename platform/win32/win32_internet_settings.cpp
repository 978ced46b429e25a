#include "platform/win32/win32_internet_settings.h"

#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/error.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// Text that WinHTTP allocated with GlobalAlloc, freed with it.
std::string take_global(LPWSTR text) {
  if (!text) return {};
  std::string narrowed = narrow(text);
  GlobalFree(text);
  return narrowed;
}

struct SessionClose {
  void operator()(HINTERNET session) const { WinHttpCloseHandle(session); }
};

// One look-up, run on a thread that the caller may stop waiting for: it owns all that it uses.
std::string look_up(std::wstring url, std::wstring script_url, DWORD bound_ms) {
  std::unique_ptr<void, SessionClose> session(WinHttpOpen(
      L"Trovane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) throw last_error("open WinHTTP to look up the proxy for", narrow(url));
  const int each = static_cast<int>(bound_ms);
  WinHttpSetTimeouts(session.get(), each, each, each, each);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (script_url.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script_url.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info)) {
    throw with_context(error_of(GetLastError()), "look up the proxy for", narrow(url));
  }
  std::string proxies = take_global(info.lpszProxy);
  take_global(info.lpszProxyBypass);
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxies.empty()) return "DIRECT";
  return proxies;
}

}  // namespace

ProxySettings Win32InternetSettings::proxy_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    throw with_context(error_of(GetLastError()), "read the Internet settings", "");
  }
  ProxySettings settings;
  settings.auto_detect = config.fAutoDetect;
  settings.script_url = take_global(config.lpszAutoConfigUrl);
  settings.proxy = take_global(config.lpszProxy);
  settings.bypass = take_global(config.lpszProxyBypass);
  return settings;
}

std::string Win32InternetSettings::proxies_for(const std::string& url,
                                               const std::string& script_url,
                                               std::chrono::milliseconds bound) {
  // Automatic detection can wait on DHCP and DNS far longer than WinHTTP's own time-outs: the
  // look-up runs apart, and is left to end by itself when it takes too long.
  std::packaged_task<std::string()> task(
      [wide_url = wide(url), wide_script = wide(script_url),
       ms = static_cast<DWORD>(bound.count())] { return look_up(wide_url, wide_script, ms); });
  std::future<std::string> answer = task.get_future();
  std::thread(std::move(task)).detach();
  if (answer.wait_for(bound) != std::future_status::ready) {
    throw Error(ErrorKind::other, "the proxy look-up for " + url + " took longer than " +
                                      std::to_string(bound.count()) + " ms");
  }
  return answer.get();
}

std::optional<std::string> Win32InternetSettings::environment_variable(const std::string& name) {
  const std::wstring wide_name = wide(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return narrow(value);
}

}  // namespace platform::win32
