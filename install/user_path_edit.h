// The rules by which Install / Update puts its bin folder on the user PATH text, dropping the
// folder of another FFmpeg first when the user chose to replace it. Pure: no registry here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// Windows refuses an environment value longer than this many characters.
inline constexpr std::size_t kMaxPathLength = 32767;

// Characters of UTF-8 text: code points, not bytes.
std::size_t character_count(std::string_view text);

// Whether a PATH entry names `folder`: white space around the entry and ASCII letter case do not
// count; nothing else is normalised ("C:\ffmpeg\bin\" does not name "C:\ffmpeg\bin").
bool names_folder(std::string_view entry, std::string_view folder);

// What the edit does to the text as read.
struct UserPathEdit {
  bool dropped_external = false;   // at least one entry of the external folder was dropped
  bool listed = false;             // the bin folder is an entry (after the drop)
  bool too_long = false;           // appending it would pass kMaxPathLength
  std::size_t current_length = 0;  // characters of the text as read
  std::size_t new_length = 0;      // characters of the text with the bin folder appended
  // The text to store, when the value changes: never the bin folder beyond the limit, and
  // nothing when neither the drop nor the append changed anything.
  std::optional<std::string> write;
};

// Plans the edit of `user_path` (the stored text, "" when missing) that makes `bin_path` an
// entry. With `external_dir`, every entry naming that folder is dropped first. Entries are
// neither trimmed nor dropped otherwise, empty ones included, and keep their order.
UserPathEdit plan_user_path_edit(std::string_view user_path, std::string_view bin_path,
                                 const std::optional<std::string>& external_dir);

}  // namespace install
