/*
 * Makes a uniquely named folder and removes its whole tree on destruction, ignoring failures there
 * because a destructor must not throw.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

TempDir::TempDir(const std::string& prefix, const std::filesystem::path& base) {
  const auto folder = base.empty() ? std::filesystem::temp_directory_path() : base;
  std::string pattern = (folder / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so afterwards the pattern holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave read-only files behind: make everything writable before deleting.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // permissions() follows symbolic links, so without this test a link's target outside the
    // folder could be changed.
    if (!it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}
