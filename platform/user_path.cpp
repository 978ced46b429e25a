/*
 * Reads and replaces the user PATH through the registry it is given.
 */
#include "platform/user_path.h"

namespace platform {
namespace {

constexpr const char* kUserPathName = "PATH";

}  // namespace

std::string read_user_path(Registry& registry) {
  RegistryValue value;
  try {
    value = registry.read(RegistryRoot::current_user, kUserEnvironmentKey, kUserPathName);
  } catch (const RegistryError& e) {
    // Only a failed query counts as an empty PATH; a key that cannot be opened must not look like
    // one.
    if (e.stage() != RegistryStage::query) throw;
    return {};
  }
  return exact_text_of(value, kUserPathName);
}

void write_user_path(Registry& registry, const std::string& text) {
  registry.write_expand_sz(RegistryRoot::current_user, kUserEnvironmentKey, kUserPathName, text);
}

}  // namespace platform
