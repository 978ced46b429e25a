// The copy of FFmpeg that a new Command Prompt runs, checked against the one the report names.
#include <exception>

#include "analysis/new_console.h"
#include "app/trovane.h"
#include "platform/winpath.h"

analysis::NewConsole Trovane::_new_console() {
  return analysis::new_console(
      system_.account.variables(),
      platform::environment_values(system_.registry, platform::RegistryRoot::local_machine,
                                   platform::kMachineEnvironmentKey),
      platform::environment_values(system_.registry, platform::RegistryRoot::current_user,
                                   platform::kUserEnvironmentKey));
}

std::optional<analysis::ConsoleHit> Trovane::_other_console_copy(
    const std::optional<std::string>& reported, std::optional<analysis::PathSource> searched) {
  namespace wp = platform::winpath;
  const analysis::NewConsole console = _new_console();
  const auto is_file = [this](const std::string& path) {
    // cmd passes over a folder that bears the program's name.
    const auto kind = system_.files.kind(path);
    return kind == platform::FileKind::file ||
           (kind == platform::FileKind::link && system_.files.exists(path));
  };
  auto hit = analysis::find_program(console, "ffmpeg", is_file, searched);
  if (!hit) return std::nullopt;
  if (reported && wp::comparable_path(analysis::absolute_path(*reported, console.start_folder)) ==
                      wp::comparable_path(hit->path)) {
    return std::nullopt;
  }
  return hit;
}

void Trovane::_report_other_console_copy(const analysis::ConsoleHit& copy,
                                         const std::optional<std::string>& version) {
  _log("");
  _log("[!] A new Command Prompt runs another copy first: " + copy.path);
  _log("    (" + copy.reason + ")");
  if (version) _log("    " + *version);
}
