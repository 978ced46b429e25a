// Step 2 of the uninstall over any registry, so that it runs the same on the real Windows
// registry and on the emulated one.
#pragma once

#include <functional>
#include <string>

#include "platform/registry.h"

namespace uninstall {

// Needs: the bin folder to take off the user PATH. Gives: whether the shortened user PATH was
// written. Only entries that are exactly `bin_path` (white space around them aside) go; every
// other entry stays as it was. Every outcome is a line of `log`; nothing is thrown.
bool remove_from_user_path(platform::Registry& registry, const std::string& bin_path,
                           const std::function<void(const std::string&)>& log);

// Whether the user PATH lists `bin_path` as remove_from_user_path would find it. Never throws:
// a PATH that cannot be read lists nothing.
bool user_path_lists(platform::Registry& registry, const std::string& bin_path);

}  // namespace uninstall
