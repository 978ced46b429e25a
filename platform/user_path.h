// The user PATH value (HKEY_CURRENT_USER\Environment, "PATH") as the tool edits it: read the
// stored text, build the new text, write it back whole.
#pragma once

#include <string>

#include "platform/registry.h"

namespace platform {

// The stored text, environment-variable references unexpanded. A value that is missing or that
// the system cannot read gives "" (a new account may have no user PATH at all). Throws when the
// key cannot be opened, and Error(other) when the value is not text or its text does not carry
// all of the stored data: an edit must not replace what it could not read.
std::string read_user_path(Registry& registry);

// Replaces the whole value with `text` as REG_EXPAND_SZ, whatever its earlier type. Throws
// RegistryError when the key cannot be opened or the value cannot be set.
void write_user_path(Registry& registry, const std::string& text);

}  // namespace platform
