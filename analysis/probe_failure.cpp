#include "analysis/probe_failure.h"

#include <cstdio>

namespace analysis {
namespace {

std::string hex_status(unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

// Windows' NTSTATUS codes of failure (0xC...) end a program that the system stopped; a program's
// own exit codes are small.
bool is_failure_status(unsigned code) {
  return (code & 0xC0000000u) == 0xC0000000u;
}

}  // namespace

std::string probe_failure(const platform::ProcessResult& result, std::chrono::milliseconds limit) {
  switch (result.end) {
    case platform::ProcessEnd::timed_out:
      return "it did not answer within " + seconds_text(limit) + " s";
    case platform::ProcessEnd::failed:
      return result.err.empty() ? "it could not be started" : result.err;
    case platform::ProcessEnd::exited:
      break;
  }
  const auto code = static_cast<unsigned>(result.exit_code);
  if (code == platform::kStatusDllNotFound)
    return "a DLL it needs is missing (" + hex_status(code) + ")";
  if (is_failure_status(code)) return "it was ended with status " + hex_status(code);
  if (code != 0) return "it ended with exit code " + std::to_string(result.exit_code);
  return "it printed no version line";
}

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto fraction = ms % 1000) {
    char digits[8];
    std::snprintf(digits, sizeof digits, ".%03lld", static_cast<long long>(fraction));
    text += digits;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

}  // namespace analysis
