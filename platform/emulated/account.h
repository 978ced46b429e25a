// The Windows account of the emulated Windows: its user, its standard folders and the
// environment variables that %VAR% references in registry values name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/account.h"

namespace platform::emulated {

// The host user's name made fit for a Windows folder name ("user" when there is none).
std::string account_name_from_host();

std::string profile_folder(std::string_view user);  // C:\Users\<user>
std::string temp_folder_of(std::string_view user);  // C:\Users\<user>\AppData\Local\Temp

// SystemRoot, windir, USERPROFILE, USERNAME, LOCALAPPDATA, APPDATA, ProgramFiles and the like,
// as a new Windows account has them.
Variables account_variables(std::string_view user);

// The account of the emulated Windows: the variables of a new account of its user.
class EmulatedAccount : public Account {
 public:
  explicit EmulatedAccount(std::string user) : user_(std::move(user)) {}
  Variables variables() override { return account_variables(user_); }

 private:
  std::string user_;
};

}  // namespace platform::emulated
