// The rules by which Install / Update puts its bin folder on the user PATH text, dropping the
// folder of another FFmpeg first when the user chose to replace it. Pure: no registry here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// Windows refuses an environment value longer than this many UTF-16 code units.
inline constexpr std::size_t kMaxPathLength = 32767;

// Whether a PATH entry names `folder`: white space around the entry and letter case do not count;
// nothing else is normalised ("C:\ffmpeg\bin\" does not name "C:\ffmpeg\bin").
bool names_folder(std::string_view entry, std::string_view folder);

// What the edit does to the text as read.
struct UserPathEdit {
  bool dropped_external = false;   // at least one entry leading to the external copy was dropped
  bool listed = false;             // the bin folder is an entry (after the drop)
  bool too_long = false;           // appending it would pass kMaxPathLength
  std::size_t current_length = 0;  // UTF-16 units of the text as read
  std::size_t new_length = 0;      // UTF-16 units of the text with the bin folder appended
  // The text to store, when the value changes: never the bin folder beyond the limit, and
  // nothing when neither the drop nor the append changed anything.
  std::optional<std::string> write;
};

// Plans the edit of `user_path` (the stored text, "" when missing) that makes `bin_path` an
// entry. With `external_ffmpeg`, the file of another FFmpeg that the analysis found through the
// PATH, every entry that leads to that file is dropped first (winpath::leads_to: trailing and
// doubled separators, "/" and letter case do not count; a blank entry leads nowhere). Entries are
// neither trimmed nor dropped otherwise, empty ones included, and keep their text and order.
UserPathEdit plan_user_path_edit(std::string_view user_path, std::string_view bin_path,
                                 const std::optional<std::string>& external_ffmpeg);

}  // namespace install
