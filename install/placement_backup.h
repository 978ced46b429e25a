// The backup of a placement: a folder inside the target folder that holds the target's entries
// which the new files replace, until the new files are all in place. It lives inside the target
// because that is the one place certain to be on the target's volume (so that setting entries
// aside is a rename, which a held-open file refuses before anything changed) and writable
// wherever the placement itself may write; nothing outside the managed location is touched.
//
// Layout: <target>\.trovane-backup (".trovane-backup-2", ... when a name is taken) holding
//   undo.txt  while the placement runs: which names it replaces and which it adds;
//   done.txt  the same file renamed once every new entry is in place: the rest is only deleted;
//   old\      the entries set aside, under their own names.
// A folder of that name without either file is a user's own and never touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace install {

struct BackupEntry {
  std::string name;       // a single name inside the target folder, letter case as it was there
  bool replaced = false;  // the target had an entry of that name (set aside), else one is added
};

// What undoing a placement did, for the log.
struct Undone {
  std::vector<std::string> restored;  // names put back from the backup
  std::vector<std::string> removed;   // names the placement had added, removed again
};

class PlacementBackup {
 public:
  // Creates a new backup folder in `target` whose name no entry of the target and none of
  // `avoid` has (letter case ignored), and writes its journal listing `entries`. Throws.
  static PlacementBackup create(platform::FileSystem& files, const std::string& target,
                                const std::vector<std::string>& avoid,
                                std::vector<BackupEntry> entries);

  // The backups that a placement cut off left in `target` (none when the folder is missing),
  // in listing order. An incomplete journal counts as done: nothing was set aside before it was
  // complete. Empty folders named like a backup are deleted here. Throws when `target` cannot be
  // listed or a journal cannot be read.
  static std::vector<PlacementBackup> find_left(platform::FileSystem& files,
                                                const std::string& target);

  const std::string& folder() const { return folder_; }
  bool done() const { return done_; }

  // Moves the target's entry of `entry` into the backup.
  void set_aside(const BackupEntry& entry);

  // Every new entry is in place: marks the backup done. Throws.
  void commit();

  // Puts the target back as it was: every entry the placement added or put over a set-aside one
  // is removed, every set-aside entry moved back; then the backup is deleted. Can be run again
  // after a failure or a cut-off run and does only what is still to do. Throws, keeping the
  // backup, when a step fails.
  Undone undo();

  // Deletes the backup folder with everything in it. Throws.
  void discard();

 private:
  PlacementBackup(platform::FileSystem& files, std::string target, std::string folder,
                  std::vector<BackupEntry> entries, bool done);

  std::string target_path(const std::string& name) const;
  std::string kept_path(const std::string& name) const;

  platform::FileSystem* files_;
  std::string target_;
  std::string folder_;
  std::vector<BackupEntry> entries_;
  bool done_ = false;
};

// Deletes whatever is at `path`: a folder with everything in it, a file, or a link (as a link:
// deleting through it would destroy a folder outside the managed location). Throws.
void remove_entry(platform::FileSystem& files, const std::string& path);

}  // namespace install
