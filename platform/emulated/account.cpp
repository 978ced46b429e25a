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

}  // namespace platform::emulated
