// The environment that Windows gives a new process started from Explorer (a new Command Prompt,
// or a program the user opens): built at log-on from the account's variables and the two
// Environment keys, the machine's Path followed by the user's. Pure rules, the same on every
// system, but for the reading of the keys.
#pragma once

#include <string>
#include <vector>

#include "platform/environment_variables.h"
#include "platform/registry.h"

namespace platform {

// One value of an Environment key, as stored.
struct EnvironmentValue {
  std::string name;
  std::string text;
  bool expand = false;  // REG_EXPAND_SZ: %NAME% references are expanded
};

enum class PathSource { machine, user };

// One folder of the Path, as a program searches it.
struct PathFolder {
  std::string folder;  // expanded, quotation marks dropped, trimmed
  std::string stored;  // the entry as stored, trimmed of white space
  PathSource source;
};

struct NewProcessEnvironment {
  Variables variables;           // Path among them: the folders joined with ";"
  std::vector<PathFolder> path;  // the machine's entries, then the user's; none empty
};

// The account's variables, then the machine's values, then the user's (each key's REG_SZ values
// before its REG_EXPAND_SZ ones, which are expanded with what is set so far); the user's Path is
// appended to the machine's, any other user value replaces the machine's. The account's own Path
// plays no part. Each value counts only up to its first NUL, as Windows reads it.
NewProcessEnvironment new_process_environment(const Variables& account,
                                              const std::vector<EnvironmentValue>& machine,
                                              const std::vector<EnvironmentValue>& user);

// The folders of the Path that a new process is given from the Environment keys of `registry`
// (a key that cannot be read gives none), with the account's variables `account`.
std::vector<std::string> new_process_path(const Variables& account, Registry& registry);

// The text values of one Environment key (`kMachineEnvironmentKey` or `kUserEnvironmentKey`); a
// key that cannot be read gives none, as it gives a new process none.
std::vector<EnvironmentValue> environment_values(Registry& registry, RegistryRoot root,
                                                 const char* key);

}  // namespace platform
