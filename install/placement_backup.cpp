/*
 * Keeps a placement reversible: the entries it replaces are moved aside by rename, and a small
 * text journal written beforehand says which names are replaced and which are added. The order is
 * create, set_aside, the new files going in, then commit and discard; undo takes the place of the
 * last two when the placement fails. The state that matters is on the disk: the journal's file
 * name tells whether the work is done, and what still stands in old tells what is to be put back.
 * That is how find_left can rebuild a backup after a cut-off run.
 */
#include "install/placement_backup.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/winpath.h"

namespace install {
namespace {

namespace wp = platform::winpath;
using platform::FileKind;

constexpr std::string_view kBackupName = ".trovane-backup";
constexpr const char* kUndoFile = "undo.txt";
constexpr const char* kDoneFile = "done.txt";
constexpr const char* kKeptFolder = "old";
constexpr std::string_view kJournalHeader = "Trovane placement backup";
constexpr std::string_view kReplaced = "replaced ";
constexpr std::string_view kAdded = "added ";
constexpr std::string_view kEnd = "end";
// 1 << 20 is 1048576 bytes; read_text refuses a larger file before it allocates a buffer for it.
constexpr std::uint64_t kMaxJournalBytes = 1 << 20;

// ".trovane-backup" or ".trovane-backup-<number>", letter case ignored.
bool is_backup_name(std::string_view name) {
  if (name.size() < kBackupName.size() ||
      !wp::equals_ignore_case(name.substr(0, kBackupName.size()), kBackupName)) {
    return false;
  }
  // What follows the fixed part decides: ".Trovane-Backup-12" leaves "-12" and passes, while
  // ".trovane-backup-" leaves a lone "-" and ".trovane-backups" leaves "s", both too short for a
  // dash and a digit.
  std::string_view rest = name.substr(kBackupName.size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '-') return false;
  return rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

// A name the journal may hold: one entry directly inside the target, nothing that leads
// elsewhere.
bool is_plain_name(std::string_view name) {
  // undo deletes and moves whatever stands at these names, so a separator, a drive colon or ".."
  // must not carry it out of the target folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string_view::npos;
}

// For a replaced "bin" and an added "doc" the lines are the header, "replaced bin", "added doc"
// and "end". The end line goes last because parse_journal takes it as the sign that the entries
// before it are all there.
std::string journal_text(const std::vector<BackupEntry>& entries) {
  std::string text(kJournalHeader);
  text += '\n';
  for (const auto& entry : entries) {
    text += entry.replaced ? kReplaced : kAdded;
    text += entry.name;
    text += '\n';
  }
  text += kEnd;
  text += '\n';
  return text;
}

std::string read_text(platform::FileSystem& files, const std::string& path) {
  const auto in = files.open_read(path);
  const std::uint64_t size = in->size();
  if (size > kMaxJournalBytes) {
    throw platform::Error(platform::ErrorKind::other, "read " + path + ": the file is too large");
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  // A read may give fewer bytes than asked for, so it is repeated until the buffer is full or
  // nothing more comes; the resize below then drops the unfilled zero bytes.
  while (got < text.size()) {
    const std::size_t n = in->read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  return text;
}

struct Journal {
  bool ours = false;      // begins with the header
  bool complete = false;  // ends with the end line, every line understood
  std::vector<BackupEntry> entries;
};

Journal parse_journal(std::string_view text) {
  Journal journal;
  std::vector<std::string_view> lines;
  // A final line break adds no empty line to the list, which the completeness test on the end line
  // relies on.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  if (lines.empty() || lines.front() != kJournalHeader) return journal;
  journal.ours = true;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line == kEnd) {
      journal.complete = i + 1 == lines.size();
      break;
    }
    const bool replaced = line.substr(0, kReplaced.size()) == kReplaced;
    const bool added = line.substr(0, kAdded.size()) == kAdded;
    const std::string_view name = line.substr(replaced ? kReplaced.size() : kAdded.size());
    if ((!replaced && !added) || !is_plain_name(name)) break;
    journal.entries.push_back({std::string(name), replaced});
  }
  return journal;
}

void write_text(platform::FileSystem& files, const std::string& path, const std::string& text) {
  const auto out = files.create_file(path);
  out->write(text.data(), text.size());
  out->close();
}

}  // namespace

void remove_entry(platform::FileSystem& files, const std::string& path) {
  switch (files.kind(path)) {
    case FileKind::missing:
      // Nothing there is no error: an undo cut off between removing the new entry and moving the
      // old one back passes here on its second run.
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

PlacementBackup::PlacementBackup(platform::FileSystem& files, std::string target,
                                 std::string folder, std::vector<BackupEntry> entries, bool done)
    : files_(&files),
      target_(std::move(target)),
      folder_(std::move(folder)),
      entries_(std::move(entries)),
      done_(done) {}

PlacementBackup PlacementBackup::create(platform::FileSystem& files, const std::string& target,
                                        const std::vector<std::string>& avoid,
                                        std::vector<BackupEntry> entries) {
  // Names are folded to lower case on both sides of the comparison. With ".trovane-backup" and
  // ".trovane-backup-2" taken, the loop below ends at ".trovane-backup-3".
  std::set<std::string> taken;
  for (const auto& entry : files.list(target)) taken.insert(wp::to_lower(entry.name));
  for (const auto& name : avoid) taken.insert(wp::to_lower(name));
  std::string name(kBackupName);
  for (int n = 2; taken.count(wp::to_lower(name)); ++n) {
    name = std::string(kBackupName) + "-" + std::to_string(n);
  }
  const std::string folder = wp::join(target, name);
  // Makes the backup folder and old inside it in one call; set_aside renames into old and does not
  // create it.
  files.create_directories(wp::join(folder, kKeptFolder));
  try {
    // The journal is written before the caller gets an object to call set_aside on, so no entry is
    // moved that the journal does not name.
    write_text(files, wp::join(folder, kUndoFile), journal_text(entries));
  } catch (const std::exception&) {
    try {
      files.remove_tree(folder);  // nothing was set aside yet
    } catch (const std::exception&) {
    }
    // Passes on the failed write, not a failure of the tidying above, which is swallowed.
    throw;
  }
  return PlacementBackup(files, target, folder, std::move(entries), false);
}

std::vector<PlacementBackup> PlacementBackup::find_left(platform::FileSystem& files,
                                                        const std::string& target) {
  std::vector<PlacementBackup> found;
  if (files.kind(target) != FileKind::directory) return found;
  for (const auto& entry : files.list(target)) {
    // A link with a backup's name is passed over too, since its kind is not directory.
    if (entry.kind != FileKind::directory || !is_backup_name(entry.name)) continue;
    const std::string folder = wp::join(target, entry.name);
    const std::string undo = wp::join(folder, kUndoFile);
    const std::string done = wp::join(folder, kDoneFile);
    if (files.kind(undo) == FileKind::file) {
      const Journal journal = parse_journal(read_text(files, undo));
      if (!journal.ours) continue;
      // An incomplete journal is handed on as done, so undo leaves the target alone and only
      // deletes the backup.
      found.push_back(PlacementBackup(files, target, folder, journal.entries, !journal.complete));
    } else if (files.kind(done) == FileKind::file) {
      if (!parse_journal(read_text(files, done)).ours) continue;
      // No entries are needed here: with done set, undo goes straight to discard.
      found.push_back(PlacementBackup(files, target, folder, {}, true));
    } else if (files.list(folder).empty()) {
      // The last moment of a deletion that was cut off: nothing of anyone's is in it.
      try {
        files.remove_tree(folder);
      } catch (const std::exception&) {
      }
    }
  }
  return found;
}

std::string PlacementBackup::target_path(const std::string& name) const {
  return wp::join(target_, name);
}

std::string PlacementBackup::kept_path(const std::string& name) const {
  return wp::join(wp::join(folder_, kKeptFolder), name);
}

void PlacementBackup::set_aside(const BackupEntry& entry) {
  // The name must be one that create was given as replaced, or undo will not move it back.
  files_->move(target_path(entry.name), kept_path(entry.name));
}

void PlacementBackup::commit() {
  // This one rename is the turning point between undoing and merely deleting. The flag follows it,
  // so a failed rename leaves the backup undoable.
  files_->move(wp::join(folder_, kUndoFile), wp::join(folder_, kDoneFile));
  done_ = true;
}

Undone PlacementBackup::undo() {
  Undone undone;
  if (!done_) {
    // Works backwards through the journal, last entry first; the two reversals after the loop give
    // the log its names in journal order again.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
      const std::string placed = target_path(entry->name);
      if (!entry->replaced) {
        // Either the placement never got to this name or an earlier undo removed it, so it is not
        // reported as removed.
        if (files_->kind(placed) == FileKind::missing) continue;
        remove_entry(*files_, placed);
        undone.removed.push_back(entry->name);
        continue;
      }
      const std::string kept = kept_path(entry->name);
      if (files_->kind(kept) == FileKind::missing) continue;  // never set aside, or back already
      // The new entry has to go before the old one can take its name. This is reached only while
      // the old one is still in old, otherwise the entry in the target could be the original
      // itself.
      remove_entry(*files_, placed);
      files_->move(kept, placed);
      undone.restored.push_back(entry->name);
    }
    std::reverse(undone.restored.begin(), undone.restored.end());
    std::reverse(undone.removed.begin(), undone.removed.end());
    // From here on a second run must not remove the added names again: they may be new files.
    commit();
  }
  discard();
  return undone;
}

void PlacementBackup::discard() {
  // The set-aside entries first: until the journal goes, a cut-off deletion is found again.
  const std::string kept = wp::join(folder_, kKeptFolder);
  // old may be gone already from an earlier attempt. That attempt left done.txt, so find_left
  // gives the backup again and this step is skipped.
  if (files_->kind(kept) == FileKind::directory) files_->remove_tree(kept);
  files_->remove_tree(folder_);
}

}  // namespace install
