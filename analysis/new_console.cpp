#include "analysis/new_console.h"

#include <algorithm>

#include "platform/path_list.h"
#include "platform/winpath.h"

namespace analysis {
namespace {

namespace wp = platform::winpath;

std::vector<std::string> extensions_of(std::string_view pathext) {
  std::vector<std::string> extensions;
  for (const auto& piece : platform::path_list::split(pathext)) {
    const auto extension = wp::trim(piece);
    if (!extension.empty()) extensions.emplace_back(extension);
  }
  return extensions;
}

bool has_drive_letter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string why(const NewConsole& console, const ConsoleFolder* folder, std::string_view file_name,
                std::string_view exe_beside, std::optional<PathSource> searched) {
  if (!folder) return "a new Command Prompt starts in " + console.start_folder;
  if (!exe_beside.empty()) {
    return std::string(file_name) + " comes before " + std::string(exe_beside) + " in PATHEXT";
  }
  // An entry written with variables is named as written: that is what the user finds in the
  // PATH editor.
  if (folder->source == PathSource::machine && searched == PathSource::user &&
      folder->stored == folder->folder) {
    return "the machine PATH comes before the user PATH";
  }
  return "found through " + folder->stored;
}

}  // namespace

NewConsole new_console(const platform::Variables& account,
                       const std::vector<EnvironmentValue>& machine,
                       const std::vector<EnvironmentValue>& user) {
  platform::NewProcessEnvironment environment =
      platform::new_process_environment(account, machine, user);
  NewConsole console;
  console.path = std::move(environment.path);
  const platform::Variables& variables = environment.variables;
  if (const std::string* profile = platform::find_variable(variables, "USERPROFILE")) {
    console.start_folder = *profile;
  }
  const std::string* pathext = platform::find_variable(variables, "PATHEXT");
  console.extensions = extensions_of(pathext ? *pathext : std::string());
  if (console.extensions.empty()) console.extensions = extensions_of(kDefaultPathext);
  return console;
}

std::string absolute_path(std::string_view path, std::string_view current_folder) {
  const bool rooted = !path.empty() && wp::is_separator(path[0]);
  if (rooted && path.size() >= 2 && wp::is_separator(path[1])) return std::string(path);
  if (has_drive_letter(path)) {
    if (path.size() >= 3 && wp::is_separator(path[2])) return std::string(path);
    // "C:x": from the current folder of that drive, which is ours only on our drive.
    const std::string drive(path.substr(0, 2));
    const std::string rest(path.substr(2));
    if (wp::equals_ignore_case(wp::drive(current_folder), drive)) {
      return rest.empty() ? std::string(current_folder) : wp::join(current_folder, rest);
    }
    return drive + "\\" + rest;
  }
  if (rooted) return wp::drive(current_folder) + std::string(path);
  if (current_folder.empty()) return std::string(path);
  return wp::join(current_folder, path);
}

std::optional<ConsoleHit> find_program(const NewConsole& console, std::string_view name,
                                       const std::function<bool(const std::string&)>& is_file,
                                       std::optional<PathSource> searched) {
  const auto search = [&](const std::string& folder,
                          const ConsoleFolder* entry) -> std::optional<ConsoleHit> {
    const std::string absolute = absolute_path(folder, console.start_folder);
    for (const auto& extension : console.extensions) {
      const std::string file_name = std::string(name) + wp::to_lower(extension);
      const std::string file = wp::join(absolute, file_name);
      if (!is_file(file)) continue;
      // The ".exe" that the user meant, beside it and later in PATHEXT.
      const std::string exe_name = std::string(name) + ".exe";
      const bool exe_later =
          !wp::equals_ignore_case(extension, ".exe") &&
          std::any_of(console.extensions.begin(), console.extensions.end(),
                      [](const std::string& e) { return wp::equals_ignore_case(e, ".exe"); }) &&
          is_file(wp::join(absolute, exe_name));
      return ConsoleHit{file, why(console, entry, file_name, exe_later ? exe_name : "", searched),
                        entry ? std::optional(entry->source) : std::nullopt};
    }
    return std::nullopt;
  };
  if (!console.start_folder.empty()) {
    if (auto hit = search(console.start_folder, nullptr)) return hit;
  }
  for (const auto& entry : console.path) {
    if (auto hit = search(entry.folder, &entry)) return hit;
  }
  return std::nullopt;
}

std::vector<std::string> other_copy_remedies(const ConsoleHit& other,
                                             std::string_view reported_folder) {
  const std::string folder = wp::folder_of(other.path);
  if (!other.source || wp::comparable_path(folder) == wp::comparable_path(reported_folder)) {
    return {"  - Delete that copy"};
  }
  return {other.source == PathSource::machine
              ? "  - Remove " + folder + " from the machine PATH (needs administrator rights)"
              : "  - Remove " + folder + " from the user PATH",
          "  - Or delete that copy"};
}

}  // namespace analysis
