#include "platform/emulated/account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/winpath.h"

namespace platform::emulated {

std::string account_name_from_host() {
  std::string name;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
    name = entry->pw_name;
  } else if (const char* user = std::getenv("USER")) {
    name = user;
  }
  std::string fit;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool invalid =
        u < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
    fit += invalid ? '_' : c;
  }
  while (!fit.empty() && (fit.back() == '.' || fit.back() == ' ')) fit.pop_back();
  return fit.empty() ? "user" : fit;
}

std::string profile_folder(std::string_view user) {
  return "C:\\Users\\" + std::string(user);
}

std::string temp_folder_of(std::string_view user) {
  return profile_folder(user) + "\\AppData\\Local\\Temp";
}

Variables account_variables(std::string_view user) {
  const std::string profile = profile_folder(user);
  return {
      {"SystemDrive", "C:"},
      {"SystemRoot", "C:\\Windows"},
      {"windir", "C:\\Windows"},
      {"ProgramFiles", "C:\\Program Files"},
      {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
      {"ProgramData", "C:\\ProgramData"},
      {"ALLUSERSPROFILE", "C:\\ProgramData"},
      {"PUBLIC", "C:\\Users\\Public"},
      {"USERNAME", std::string(user)},
      {"USERPROFILE", profile},
      {"HOMEDRIVE", "C:"},
      {"HOMEPATH", "\\Users\\" + std::string(user)},
      {"APPDATA", profile + "\\AppData\\Roaming"},
      {"LOCALAPPDATA", profile + "\\AppData\\Local"},
      {"TEMP", temp_folder_of(user)},
      {"TMP", temp_folder_of(user)},
  };
}

const std::string* find_variable(const Variables& variables, std::string_view name) {
  for (const auto& [key, value] : variables) {
    if (winpath::equals_ignore_case(key, name)) return &value;
  }
  return nullptr;
}

std::string expand_variables(std::string_view text, const Variables& variables) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('%', i);
    const auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    if (const std::string* value =
            find_variable(variables, text.substr(open + 1, close - open - 1))) {
      out += *value;
      i = close + 1;
    } else {
      // Not a variable: the first "%" stays, and the second may open the next reference.
      out += text.substr(open, close - open);
      i = close;
    }
  }
  return out;
}

std::vector<std::string> split_path_list(std::string_view text) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const auto folder = text.substr(start, end - start);
    if (!folder.empty()) folders.emplace_back(folder);
    start = end + 1;
  }
  return folders;
}

}  // namespace platform::emulated
