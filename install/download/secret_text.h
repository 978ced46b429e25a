// Every text that the tool shows passes through here first: a log line must never carry a
// password, a token or the userinfo of an address (a proxy variable, a proxy setting, a redirect
// target, a signed query string), whatever its characters, nor may libcurl's or OpenSSL's texts,
// which quote addresses as they were given. Logs are pasted into tickets and forums.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace install {

struct ProxyServer;

// `text` with the secrets gone:
// - every address ("scheme://...") loses its userinfo ("me:***@" keeps a user name before a
//   password, "***@" stands for a userinfo without one) and its query ("?***");
// - every one of `secrets` is replaced by "***" wherever it appears: as given, percent-decoded
//   and percent-encoded (either letter case), so a password is found in any form an address or
//   a library's text may carry it. Secrets shorter than kShortestSecret are left to the first
//   rule, lest every "a" of a line be masked.
std::string without_secrets(std::string_view text, const std::vector<std::string>& secrets = {});

inline constexpr std::size_t kShortestSecret = 3;

// The secrets that an address carries: the password of its userinfo (the whole userinfo when it
// has no password: a token) and its query (a signature), each with its values one by one. Query
// values shorter than kShortestQuerySecret are no signatures ("length=100"): the address pass
// masks them where an address frames them, and a text may quote them for what they are.
std::vector<std::string> secrets_of_address(std::string_view address);

inline constexpr std::size_t kShortestQuerySecret = 16;

// The secrets of a proxy's userinfo: its password, or the whole userinfo when it has none.
std::vector<std::string> secrets_of_proxy(const ProxyServer& proxy);

// A proxy's address as the log may name it: "http://me:***@127.0.0.1:9".
std::string masked_address(const ProxyServer& proxy);

// `text` with its "%XX" escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text);

}  // namespace install
