// The one failure of a folder copy that went on past the items it could not copy.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

struct CopyFailure {
  std::string from, to, reason;
};

// "copy <from> to <to>: N items not copied; <source> -> <target>: <reason>; ..."
Error copy_tree_error(const std::string& from, const std::string& to,
                      const std::vector<CopyFailure>& failures);

}  // namespace platform
