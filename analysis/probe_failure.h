// Why a version probe of FFmpeg gave no version, in the words of the report's
// "[!] FFmpeg does not start: ..." line. Pure: the caller runs the probe.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/process.h"

namespace analysis {

struct VersionProbe {
  std::optional<std::string> version;  // the version line
  std::string failure;                 // why there is none; "" when there is one
};

// `result` is a run of "ffmpeg -version" that gave no version line; `limit` the time it had.
std::string probe_failure(const platform::ProcessResult& result, std::chrono::milliseconds limit);

// A duration as the report writes it: "10" for ten seconds, "0.25" for a quarter of one.
std::string seconds_text(std::chrono::milliseconds duration);

}  // namespace analysis
