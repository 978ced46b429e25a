#include "install/placement.h"

#include "platform/winpath.h"

namespace install {
namespace {

using platform::FileKind;

// Runs one of the steps where refused access has its own message.
template <typename Step>
void refusable(Step&& step) {
  try {
    step();
  } catch (const platform::Error& e) {
    if (e.kind() == platform::ErrorKind::access_denied) throw PlacementRefused(e.what());
    throw;
  }
}

// Deletes whatever is at `path`. A link (or junction) goes as a link: deleting through it
// would destroy a folder outside the managed location.
void remove_entry(platform::FileSystem& files, const std::string& path) {
  switch (files.kind(path)) {
    case FileKind::missing:
      return;
    case FileKind::directory:
      files.remove_tree(path);
      return;
    case FileKind::file:
    case FileKind::link:
      files.remove_file(path);
      return;
  }
}

}  // namespace

void place_extracted_folder(platform::FileSystem& files, const std::string& extracted_dir,
                            const std::string& target) {
  if (!files.exists(target)) refusable([&] { files.create_directories(target); });

  for (const platform::DirEntry& entry : files.list(extracted_dir)) {
    const std::string from = platform::winpath::join(extracted_dir, entry.name);
    const std::string to = platform::winpath::join(target, entry.name);
    if (entry.kind == FileKind::directory) {
      refusable([&] { remove_entry(files, to); });
      refusable([&] { files.copy_tree(from, to); });
    } else {
      // A link in the way is removed first, so the copy never writes through it.
      if (files.kind(to) == FileKind::link) refusable([&] { files.remove_file(to); });
      refusable([&] { files.copy_file(from, to); });
    }
  }
}

}  // namespace install
