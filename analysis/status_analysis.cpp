// Placeholder until the status analysis lands.
#include "app/trovane.h"

void Trovane::_analyze_status() {}
std::vector<std::string> Trovane::_get_path_from_registry() { return {}; }
std::optional<std::string> Trovane::_check_ffmpeg_in_path() { return std::nullopt; }
std::optional<std::string> Trovane::_check_default_install_location() { return std::nullopt; }
std::optional<std::string> Trovane::_get_ffmpeg_version(const std::optional<std::string>&) {
  return std::nullopt;
}
platform::ProcessResult Trovane::_run_command(const std::vector<std::string>&) { return {}; }
