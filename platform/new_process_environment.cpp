#include "platform/new_process_environment.h"

#include <exception>

#include "platform/path_list.h"
#include "platform/stored_text.h"
#include "platform/winpath.h"

namespace platform {
namespace {

namespace wp = winpath;

// A program's search drops the quotation marks around (and inside) an entry.
std::string searched_folder(std::string_view piece) {
  std::string folder;
  for (char c : piece) {
    if (c != '"') folder += c;
  }
  return std::string(wp::trim(folder));
}

// Adds the entries of one Path value, each expanded on its own so that it keeps its stored text;
// a variable whose value holds ";" gives more than one folder.
void add_entries(std::vector<PathFolder>& path, std::string_view stored, bool expand,
                 const Variables& variables, PathSource source) {
  for (const auto& piece : path_list::split(stored)) {
    const std::string expanded = expand ? expand_variables(piece, variables) : piece;
    for (const auto& part : path_list::split(expanded)) {
      std::string folder = searched_folder(part);
      if (!folder.empty()) {
        path.push_back({std::move(folder), std::string(wp::trim(piece)), source});
      }
    }
  }
}

bool is_path_name(std::string_view name) {
  return wp::equals_ignore_case(name, "Path");
}

// Sets the values of one Environment key.
void apply_key(const std::vector<EnvironmentValue>& values, PathSource source,
               NewProcessEnvironment& environment) {
  Variables& variables = environment.variables;
  // REG_SZ values first, so that an expanded value can name any of them.
  for (const bool expand : {false, true}) {
    for (const auto& value : values) {
      if (value.expand != expand) continue;
      const std::string_view text = split_at_nul(value.text).used;
      if (!is_path_name(value.name)) {
        set_variable(variables, value.name,
                     expand ? expand_variables(text, variables) : std::string(text));
        continue;
      }
      const std::size_t first = environment.path.size();
      add_entries(environment.path, text, expand, variables, source);
      std::vector<std::string> folders;
      for (std::size_t i = first; i < environment.path.size(); ++i) {
        folders.push_back(environment.path[i].folder);
      }
      const std::string joined = path_list::join(folders);
      const std::string* earlier = find_variable(variables, "Path");
      // The user's Path follows the machine's; the machine's starts the list.
      set_variable(variables, "Path",
                   source == PathSource::user && earlier && !earlier->empty()
                       ? *earlier + ";" + joined
                       : joined);
    }
  }
}

}  // namespace

NewProcessEnvironment new_process_environment(const Variables& account,
                                              const std::vector<EnvironmentValue>& machine,
                                              const std::vector<EnvironmentValue>& user) {
  NewProcessEnvironment environment{account, {}};
  // The Path of a new process holds only what the keys give.
  std::erase_if(environment.variables, [](const auto& v) { return is_path_name(v.first); });
  apply_key(machine, PathSource::machine, environment);
  apply_key(user, PathSource::user, environment);
  return environment;
}

std::vector<std::string> new_process_path(const Variables& account, Registry& registry) {
  std::vector<std::string> folders;
  for (auto& entry :
       new_process_environment(
           account,
           environment_values(registry, RegistryRoot::local_machine, kMachineEnvironmentKey),
           environment_values(registry, RegistryRoot::current_user, kUserEnvironmentKey))
           .path) {
    folders.push_back(std::move(entry.folder));
  }
  return folders;
}

std::vector<EnvironmentValue> environment_values(Registry& registry, RegistryRoot root,
                                                 const char* key) {
  std::vector<EnvironmentValue> values;
  try {
    for (const auto& named : registry.read_all(root, key)) {
      if (!is_text(named.value.type)) continue;
      values.push_back({named.name, named.value.text, named.value.type == RegistryType::expand_sz});
    }
  } catch (const std::exception&) {
    values.clear();
  }
  return values;
}

}  // namespace platform
