#include "install/member_path.h"

#include "platform/winpath.h"

namespace install {
namespace {

namespace winpath = platform::winpath;

std::string clean_component(std::string_view component) {
  std::string out(component);
  for (char& c : out) {
    if (FORBIDDEN_NAME_CHARACTERS.find(c) != std::string_view::npos) c = '_';
  }
  // Windows drops trailing dots and spaces itself, so "dir. " and "dir" would be one folder.
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

bool is_folder_member(std::string_view stored_name) {
  return !stored_name.empty() && winpath::is_separator(stored_name.back());
}

std::vector<std::string> member_components(std::string_view stored_name) {
  std::string_view rest = stored_name;
  // Only a drive or share at the very start makes the name absolute; separators that follow
  // are skipped with the empty components below.
  rest.remove_prefix(winpath::drive(rest).size());

  std::vector<std::string> components;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !winpath::is_separator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (component.empty() || component == "." || component == "..") continue;
    std::string cleaned = clean_component(component);
    if (!cleaned.empty()) components.push_back(std::move(cleaned));
  }
  return components;
}

std::string member_path(std::string_view work_folder, std::string_view stored_name) {
  std::string path(work_folder);
  for (const std::string& component : member_components(stored_name)) {
    path = winpath::join(path, component);
  }
  return path;
}

}  // namespace install
