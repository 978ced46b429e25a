#include "platform/winpath.h"

#include <algorithm>

namespace platform::winpath {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_bare_drive(std::string_view path) {
  return path.size() == 2 && is_letter(path[0]) && path[1] == ':';
}

std::string join(std::string_view left, std::string_view right) {
  std::string out(left);
  if (!left.empty() && !is_separator(left.back()) && !is_bare_drive(left)) out += '\\';
  out += right;
  return out;
}

std::string parent(std::string_view path) {
  const auto pos = path.find_last_of("\\/");
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string folder_of(std::string_view file_path) {
  std::string folder = parent(file_path);
  while (!folder.empty() && is_separator(folder.back())) folder.pop_back();
  return folder;
}

std::string drive(std::string_view path) {
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') return std::string(path.substr(0, 2));
  // \\server\share: two leading separators, a server and a share.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    const auto server_end = path.find_first_of("\\/", 2);
    if (server_end == std::string_view::npos || server_end == 2) return {};
    auto share_end = path.find_first_of("\\/", server_end + 1);
    if (share_end == std::string_view::npos) share_end = path.size();
    if (share_end == server_end + 1) return {};
    return std::string(path.substr(0, share_end));
  }
  return {};
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace platform::winpath
