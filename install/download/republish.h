// The publisher replaces its "latest" files in place once a day. For the moments that takes, a
// file can be missing (404), the server can fail (5xx), or the list and an archive can come from
// two different builds: such answers are asked again a few times, a while apart, before they
// count as failures.
#pragma once

#include <chrono>
#include <string>

class Trovane;

namespace install {

// Requests asked again after the first, at most.
inline constexpr int kRepublishRetries = 3;

// A status that a file being replaced can give: 404, or a server error.
bool is_republish_status(long status);

// "[*] The publisher is replacing the latest build; trying again in 20 s..." for a wait of 20 s.
std::string republish_line(std::chrono::milliseconds wait);

// Logs the line, then waits the tool's republish wait.
void wait_for_republish(Trovane& app);

}  // namespace install
