// What a new Windows account holds: the folders of drive C: and the registry values that the
// emulated Windows starts with.
#pragma once

#include <filesystem>
#include <string>

#include "platform/emulated/registry_file.h"

namespace platform::emulated {

// The key where Windows keeps the session's USERNAME and USERPROFILE.
inline constexpr const char* kVolatileEnvironmentKey = "Volatile Environment";

// The registry of a new account of `user`: the user's and the machine's Environment keys with
// their usual PATH values, and the session's variables.
RegistryData new_account_registry(const std::string& user);

// Creates the account's folders below `drive_c` (the profile with its temporary folder, the
// Windows folder); existing ones are kept. Throws std::filesystem::filesystem_error.
void make_account_folders(const std::filesystem::path& drive_c, const std::string& user);

}  // namespace platform::emulated
