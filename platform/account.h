// The Windows account the tool runs for: the variables that Windows gives each of its new
// processes before it adds the values of the two Environment keys.
#pragma once

#include "platform/environment_variables.h"

namespace platform {

class Account {
 public:
  virtual ~Account() = default;

  // SystemRoot, SystemDrive, windir, USERPROFILE, USERNAME, HOMEDRIVE, HOMEPATH, APPDATA,
  // LOCALAPPDATA, ProgramFiles, ProgramData, ALLUSERSPROFILE, PUBLIC and the like, read from
  // the account itself (never from the tool's own environment). A variable that cannot be read
  // is left out. Never throws.
  virtual Variables variables() = 0;
};

}  // namespace platform
