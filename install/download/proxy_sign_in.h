// How a transfer speaks to the proxy of a hop: libcurl gets the proxy's address without its
// userinfo, and the user and password (percent-decoded) as the proxy's own credentials, which
// libcurl sends to that proxy only, never to a server or another proxy. With credentials, the
// proxy may ask for Basic, Negotiate or NTLM; without, a Windows build answers Negotiate and NTLM
// with the signed-in user's own credentials (SSPI), as browsers do.
#pragma once

#include <optional>

#include "install/download/proxy_rules.h"

namespace install {

// Whether libcurl reads `proxy`'s address as the tool does: false for one it cannot parse or
// takes for another host (a "#", "?" or blank in the password, which ends the address there).
bool libcurl_takes(const ProxyServer& proxy);

// Makes the libcurl handle `curl` go through `proxy` (direct when none) for its next request,
// signing in as described above. False when libcurl cannot use the proxy's address: the caller
// must then not let the request connect.
bool use_proxy(void* curl, const std::optional<ProxyServer>& proxy);

}  // namespace install
