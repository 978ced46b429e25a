/*
 * Plans on text alone how the user PATH gains the bin folder, and leaves the writing to the
 * caller. The text is split into entries, those leading to the external copy are dropped, and the
 * rest are searched for the bin folder. If it is absent, a candidate with it appended is joined
 * and measured against the limit.
 */
#include "install/path/user_path_edit.h"

#include <algorithm>
#include <vector>

#include "platform/path_list.h"
#include "platform/winpath.h"
#include "platform/wtf8.h"

namespace install {

bool names_folder(std::string_view entry, std::string_view folder) {
  return platform::winpath::equals_ignore_case(platform::winpath::trim(entry), folder);
}

UserPathEdit plan_user_path_edit(std::string_view user_path, std::string_view bin_path,
                                 const std::optional<std::string>& external_ffmpeg) {
  namespace path_list = platform::path_list;
  using platform::wtf8::utf16_length;
  UserPathEdit edit;
  edit.current_length = utf16_length(user_path);

  std::vector<std::string> entries = path_list::split(user_path);
  if (external_ffmpeg) {
    const auto kept = std::remove_if(entries.begin(), entries.end(), [&](const std::string& e) {
      return platform::winpath::leads_to(e, *external_ffmpeg);
    });
    // Compared before the erase, which invalidates `kept`.
    edit.dropped_external = kept != entries.end();
    entries.erase(kept, entries.end());
  }

  edit.listed = std::any_of(entries.begin(), entries.end(),
                            [&](const std::string& e) { return names_folder(e, bin_path); });
  if (!edit.listed) {
    entries.emplace_back(bin_path);
    std::string new_path = path_list::join(entries);
    // Taken off again, so that an overlong result can still store the remaining entries without
    // the bin folder.
    entries.pop_back();
    edit.new_length = utf16_length(new_path);
    // A text of exactly 32767 units still fits.
    edit.too_long = edit.new_length > kMaxPathLength;
    if (!edit.too_long) {
      edit.write = std::move(new_path);
      return edit;
    }
  }
  // Listed, or too long: the value changes only by the dropped entries.
  if (edit.dropped_external) edit.write = path_list::join(entries);
  return edit;
}

}  // namespace install
