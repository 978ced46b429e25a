// platform::Account on the real account: its known folders, the Windows folder and its name.
#pragma once

#include "platform/account.h"

namespace platform::win32 {

class Win32Account : public Account {
 public:
  Variables variables() override;
};

}  // namespace platform::win32
