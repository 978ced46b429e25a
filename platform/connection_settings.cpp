#include "platform/connection_settings.h"

#include <cstdint>

namespace platform {
namespace {

constexpr std::uint32_t kManualProxy = 2;
constexpr std::uint32_t kProxyScript = 4;
constexpr std::uint32_t kAutoDetect = 8;

// Reads a little-endian DWORD at `at`, moving past it; false when the blob ends first.
bool read_dword(std::string_view blob, std::size_t& at, std::uint32_t& value) {
  if (at > blob.size() || blob.size() - at < 4) return false;
  value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(blob[at + i]);
  at += 4;
  return true;
}

bool read_text(std::string_view blob, std::size_t& at, std::string& text) {
  std::uint32_t length = 0;
  if (!read_dword(blob, at, length) || blob.size() - at < length) return false;
  text.assign(blob.substr(at, length));
  at += length;
  return true;
}

void write_dword(std::string& blob, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void write_text(std::string& blob, const std::string& text) {
  write_dword(blob, static_cast<std::uint32_t>(text.size()));
  blob += text;
}

}  // namespace

std::optional<ProxySettings> parse_connection_settings(std::string_view blob) {
  std::size_t at = 0;
  std::uint32_t version = 0, counter = 0, flags = 0;
  std::string proxy, bypass, script;
  if (!read_dword(blob, at, version) || !read_dword(blob, at, counter) ||
      !read_dword(blob, at, flags) || !read_text(blob, at, proxy) ||
      !read_text(blob, at, bypass)) {
    return std::nullopt;
  }
  // Older blobs may end before the script address.
  if (at < blob.size() && !read_text(blob, at, script)) return std::nullopt;
  ProxySettings settings;
  settings.auto_detect = flags & kAutoDetect;
  if (flags & kManualProxy) {
    settings.proxy = proxy;
    settings.bypass = bypass;
  }
  if (flags & kProxyScript) settings.script_url = script;
  return settings;
}

std::string format_connection_settings(const ProxySettings& settings) {
  std::uint32_t flags = 1;
  if (!settings.proxy.empty()) flags |= kManualProxy;
  if (!settings.script_url.empty()) flags |= kProxyScript;
  if (settings.auto_detect) flags |= kAutoDetect;
  std::string blob;
  write_dword(blob, 0x46);
  write_dword(blob, 1);
  write_dword(blob, flags);
  write_text(blob, settings.proxy);
  write_text(blob, settings.bypass);
  write_text(blob, settings.script_url);
  blob.append(32, '\0');  // Windows pads the blob with further fields
  return blob;
}

}  // namespace platform
