// When a download may fetch its file in parts over several connections, and whether the answer
// to a request for one part is that part of that file. Pure rules on response heads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "install/https_get.h"

namespace install {

// Below this a file comes faster over the one connection already open.
inline constexpr std::uint64_t kParallelMinimumBytes = 16 * 1048576;

// The If-Range value that pins the file of a first response of `length` bytes, when that
// response allows fetching the file in parts: a 200 of at least kParallelMinimumBytes with
// "bytes" among its Accept-Ranges and a strong entity tag, or else a last-modified date (a weak
// tag cannot pin a file). Absent when the file is to come over the one connection.
std::optional<std::string> range_validator(const ResponseHeaders& head, std::uint64_t length);

// Why `head` does not answer `range` of the pinned file of `length` bytes, or "" when it does:
// it must be a 206 with the Content-Range "bytes FIRST-LAST/LENGTH", a length (when given) of
// exactly that part, and no other entity tag or last-modified date than the one pinned.
std::string range_answer_refusal(const ResponseHeaders& head, const ByteRange& range,
                                 std::uint64_t length);

}  // namespace install
