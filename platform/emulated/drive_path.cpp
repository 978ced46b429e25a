#include "platform/emulated/drive_path.h"

#include <cerrno>

#include "platform/emulated/system_message.h"
#include "platform/winpath.h"

namespace platform::emulated {
namespace {

namespace wp = platform::winpath;

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Characters that no Windows file name may hold (the drive's colon is taken off before).
bool is_invalid_in_name(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
         c == '*';
}

// Appends the components of `text` to `out`, applying "." and ".." as Windows does.
void append_components(std::string_view text, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !wp::is_separator(text[end])) ++end;
    std::string_view part = text.substr(start, end - start);
    start = end + 1;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
    if (part.empty()) continue;
    for (char c : part) {
      if (is_invalid_in_name(c)) throw error_of(WinError::invalid_name);
    }
    out.emplace_back(part);
  }
}

}  // namespace

Error host_failure(int errno_value, const HostPlace& place) {
  if (errno_value != ENOENT) return error_of_errno(errno_value);
  return error_of(place.parent_found ? WinError::file_not_found : WinError::path_not_found);
}

bool same_name(std::string_view a, std::string_view b) {
  return wp::equals_ignore_case(a, b);
}

std::vector<std::string> drive_c_components(std::string_view windows_path,
                                            const std::vector<std::string>& current_folder) {
  std::string_view rest = windows_path;
  // "\\?\C:\x" and "\\.\C:\x" name a drive path through the device namespace.
  if (rest.size() >= 4 && wp::is_separator(rest[0]) && wp::is_separator(rest[1]) &&
      (rest[2] == '?' || rest[2] == '.') && wp::is_separator(rest[3])) {
    rest.remove_prefix(4);
    if (!(rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':')) {
      throw error_of(WinError::path_not_found);
    }
  } else if (rest.size() >= 2 && wp::is_separator(rest[0]) && wp::is_separator(rest[1])) {
    throw error_of(WinError::bad_net_path);
  }

  std::vector<std::string> components;
  bool rooted = false;
  if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') throw error_of(WinError::path_not_found);
    rest.remove_prefix(2);
    rooted = !rest.empty() && wp::is_separator(rest[0]);
  } else if (rest.empty()) {
    throw error_of(WinError::path_not_found);
  } else {
    rooted = wp::is_separator(rest[0]);
  }
  if (!rooted) components = current_folder;
  append_components(rest, components);
  return components;
}

HostPlace find_on_host(const std::filesystem::path& drive_c,
                       const std::vector<std::string>& components, FolderNames& names) {
  HostPlace place{drive_c, true, true};
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (place.found) {
      const FolderNames::Match match = names.find(place.path, components[i]);
      if (!match.name.empty()) {
        place.path /= match.name;
        continue;
      }
      place.found = false;
      place.parent_found = match.folder && i + 1 == components.size();
    }
    place.path /= components[i];
  }
  return place;
}

}  // namespace platform::emulated
