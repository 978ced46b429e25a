// Where the tool's own CA bundle lives: beside the executable, where the build puts it.
#include "app/trovane.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef TROVANE_CA_BUNDLE_NAME
std::filesystem::path executable_folder() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
#else
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : path.parent_path();
#endif
}
#endif

}  // namespace

std::optional<std::filesystem::path> Trovane::Settings::default_ca_bundle() {
#ifdef TROVANE_CA_BUNDLE_NAME
  return executable_folder() / TROVANE_CA_BUNDLE_NAME;
#else
  return std::nullopt;  // built without a bundle: the trust choice starts at the default trust
#endif
}
