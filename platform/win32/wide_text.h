// Text at the Win32 calls: WTF-8 inside the tool (platform/wtf8.h), UTF-16 at the call, and the
// ANSI code page of console programs' output. Every sequence of UTF-16 units, unpaired
// surrogates and NULs included, makes the round trip through narrow() and wide() unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// Throws Error(other) for text that is not well-formed WTF-8.
std::wstring wide(std::string_view wtf8_text);
std::string narrow(std::wstring_view utf16);

// Bytes in the ANSI code page (what console programs write to a pipe) as UTF-8. Throws
// Error(other) for bytes that the code page does not define.
std::string from_ansi(std::string_view bytes);

}  // namespace platform::win32
