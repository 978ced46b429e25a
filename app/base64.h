// Base64 decoding (standard alphabet, "=" fill; line breaks inside are ignored).
#pragma once

#include <string>
#include <string_view>

// Throws std::runtime_error for text that is not Base64.
std::string base64_decode(std::string_view text);
