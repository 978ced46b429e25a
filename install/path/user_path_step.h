// The PATH step of Install / Update over any registry, so that it runs the same on the real
// Windows registry and on the emulated one.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace install {

// Needs: the bin folder to put on the user PATH, and the file of another FFmpeg found through
// the PATH when the user chose to replace it. Gives: true when it wrote a changed value; every
// outcome is a line of `log`, and nothing it meets stops the pipeline. Writes the value only when
// its text changes.
bool configure_user_path(platform::Registry& registry, const std::string& bin_path,
                         const std::optional<std::string>& external_ffmpeg_path,
                         const std::function<void(const std::string&)>& log);

}  // namespace install
