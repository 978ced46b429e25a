// Putting the bin folder on the user PATH, after dropping the folder of an FFmpeg that the user
// chose to replace.
#include "app/trovane.h"
#include "install/path/user_path_step.h"

bool Trovane::_configure_user_path(const std::string& bin_path) {
  return install::configure_user_path(system().registry, bin_path, external_ffmpeg_path,
                                      [this](const std::string& line) { _log(line); });
}
