#include "install/archive/member_path.h"

#include <array>
#include <cstdio>

#include "platform/winpath.h"

namespace install {
namespace {

namespace winpath = platform::winpath;

// The length in bytes of a control character at `at`: 1 for 0x00-0x1F and 0x7F, 2 for
// U+0080-U+009F (0xC2 0x80 to 0xC2 0x9F in UTF-8), 0 for anything else.
std::size_t control_character_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(at) < 0x20 || byte(at) == 0x7F) return 1;
  if (byte(at) == 0xC2 && at + 1 < text.size() && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) {
    return 2;
  }
  return 0;
}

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

bool is_reserved_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  const std::string lower = winpath::to_lower(base);
  for (const std::string_view device : kPlain) {
    if (lower == device) return true;
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) return false;
  const std::string_view number = std::string_view(lower).substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // Superscript one, two and three.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (control_character_at(text, i) > 0) return true;
  }
  return false;
}

std::string member_name_refusal(std::string_view stored_name) {
  if (has_control_character(stored_name)) {
    return "member " + quoted_name(stored_name) + " holds a control character";
  }
  for (const std::string& component : member_components(stored_name)) {
    if (is_reserved_device_name(component)) {
      return "member " + quoted_name(stored_name) + " is a reserved device name";
    }
  }
  return {};
}

std::string printable_name(std::string_view stored_name) {
  std::string out;
  for (std::size_t i = 0; i < stored_name.size();) {
    const std::size_t control = control_character_at(stored_name, i);
    if (control == 0) {
      out += stored_name[i++];
      continue;
    }
    for (const std::size_t end = i + control; i < end; ++i) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(stored_name[i]));
      out += escaped;
    }
  }
  return out;
}

std::string quoted_name(std::string_view stored_name) {
  return '"' + printable_name(stored_name) + '"';
}

}  // namespace install
