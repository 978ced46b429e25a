// The binary form in which Windows keeps a connection's proxy settings (the value
// DefaultConnectionSettings under HKCU\...\Internet Settings\Connections). Pure rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/internet_settings.h"

namespace platform {

inline constexpr const char* kConnectionsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
inline constexpr const char* kDefaultConnectionSettings = "DefaultConnectionSettings";

// The settings that `blob` holds: DWORD version (0x46 and later), DWORD counter, DWORD flags
// (1 direct, 2 manual proxy, 4 proxy script, 8 auto-detect), then the proxy, the bypass list and
// the script address, each a DWORD length and that many ANSI bytes. A setting whose flag is off
// is left empty. Absent when the blob is too short for what it announces.
std::optional<ProxySettings> parse_connection_settings(std::string_view blob);

// The blob for `settings`, each setting's flag on when it is set (for tests and tools).
std::string format_connection_settings(const ProxySettings& settings);

}  // namespace platform
