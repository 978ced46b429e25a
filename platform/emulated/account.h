// The Windows account of the emulated Windows: its user, its standard folders and the
// environment variables that %VAR% references in registry values name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::emulated {

// Names matched regardless of letter case, as Windows matches them.
using Variables = std::vector<std::pair<std::string, std::string>>;

// The host user's name made fit for a Windows folder name ("user" when there is none).
std::string account_name_from_host();

std::string profile_folder(std::string_view user);  // C:\Users\<user>
std::string temp_folder_of(std::string_view user);  // C:\Users\<user>\AppData\Local\Temp

// SystemRoot, windir, USERPROFILE, USERNAME, LOCALAPPDATA, APPDATA, ProgramFiles and the like,
// as a new Windows account has them.
Variables account_variables(std::string_view user);

// The value of `name` in `variables`, any letter case; nullptr when it has none.
const std::string* find_variable(const Variables& variables, std::string_view name);

// %NAME% references replaced as ExpandEnvironmentStrings replaces them: unknown names stay as
// written.
std::string expand_variables(std::string_view text, const Variables& variables);

// The folders of a PATH text, empty entries dropped.
std::vector<std::string> split_path_list(std::string_view text);

}  // namespace platform::emulated
