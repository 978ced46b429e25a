// A fresh folder under the system's temporary folder, deleted with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
 public:
  // In `base`, or else in the system's temporary folder.
  explicit TempDir(const std::string& prefix = "trovane-test",
                   const std::filesystem::path& base = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
