/*
 * Takes apart, joins and compares Windows paths purely as text, never asking the file system.
 * equals_ignore_case() only folds letter case, while comparable_path() first reduces separators
 * and dot components and then folds. leads_to() combines trim(), drive() and join() and leaves the
 * verdict to comparable_path(). The one piece of shared state is the uppercase table, built on
 * first use and constant afterwards.
 */
#include "platform/winpath.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/upcase_table.h"
#include "platform/wtf8.h"

namespace platform::winpath {
namespace {

// A plain range test, independent of the locale; the bytes of non-ASCII characters pass through
// unchanged.
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Every unit's uppercase form, unfolded once from the runs: a lookup per unit, as a file
// system's upcase table is used.
const std::array<char16_t, 0x10000>& upcase_table() {
  static const auto table = [] {
    std::array<char16_t, 0x10000> units;
    // Each unit starts as its own uppercase form, so those that no run covers stay as they are.
    for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(i);
    for (std::size_t r = 0; r < kUpcaseRunCount; ++r) {
      const UpcaseRun& run = kUpcaseRuns[r];
      // The counter is wider than 16 bits, so a run ending at 0xFFFF cannot wrap round and loop
      // forever.
      for (std::uint32_t unit = run.first; unit <= run.last; unit += run.step) {
        units[unit] = static_cast<char16_t>(static_cast<std::int32_t>(unit) + run.delta);
      }
    }
    return units;
  }();
  return table;
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_bare_drive(std::string_view path) {
  return path.size() == 2 && is_letter(path[0]) && path[1] == ':';
}

std::string join(std::string_view left, std::string_view right) {
  std::string out(left);
  // A bare drive gets no backslash because that would change the place: "C:" and "x" give "C:x",
  // relative to the drive's current folder, not "C:\x".
  if (!left.empty() && !is_separator(left.back()) && !is_bare_drive(left)) out += '\\';
  out += right;
  return out;
}

std::string parent(std::string_view path) {
  const auto pos = path.find_last_of("\\/");
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string folder_of(std::string_view file_path) {
  // A doubled separator leaves one behind: "C:\a\\b" has the parent "C:\a\", which becomes "C:\a".
  std::string folder = parent(file_path);
  while (!folder.empty() && is_separator(folder.back())) folder.pop_back();
  return folder;
}

std::string drive(std::string_view path) {
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':')
    return std::string(path.substr(0, 2));
  // \\server\share: two leading separators, a server and a share.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    const auto server_end = path.find_first_of("\\/", 2);
    // Without a separator after the server there is no share, and a separator at 2 means an empty
    // server name. For "\\server\share\x" the server ends at 8 and the share at 14.
    if (server_end == std::string_view::npos || server_end == 2) return {};
    auto share_end = path.find_first_of("\\/", server_end + 1);
    if (share_end == std::string_view::npos) share_end = path.size();
    if (share_end == server_end + 1) return {};
    return std::string(path.substr(0, share_end));
  }
  return {};
}

std::string fold_case(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::optional<std::u16string> units;
  // ASCII text never needs the table; the conversion is tried only for other text, and its failure
  // leads to the same ASCII folding.
  if (ascii || !(units = wtf8::to_utf16(text))) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
  }
  const auto& table = upcase_table();
  for (char16_t& unit : *units) unit = table[unit];
  return wtf8::from_utf16(*units);
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  const auto ascii_equal = [](char x, char y) { return upper(x) == upper(y); };
  // Settles the common case without building strings. A mismatch here proves nothing, as non-ASCII
  // letters may still fold alike.
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), ascii_equal)) return true;
  return fold_case(a) == fold_case(b);
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  // A view into the caller's text, which must outlive it.
  return text.substr(first, last - first + 1);
}

std::string comparable_path(std::string_view path) {
  if (path.starts_with("\\\\?\\")) return fold_case(path);
  const std::size_t drive_end = path.size() >= 2 && is_letter(path[0]) && path[1] == ':' ? 2 : 0;
  // Tells "C:\x", with a separator at index 2, from "C:x", which depends on the current folder.
  const bool rooted = drive_end < path.size() && is_separator(path[drive_end]);
  const bool network = rooted && drive_end == 0 && path.size() > 1 && is_separator(path[1]);
  // A network path's server and share are its root: ".." never takes them back.
  const std::size_t fixed = network ? 2 : 0;
  std::vector<std::string_view> components;
  for (std::size_t pos = drive_end; pos < path.size();) {
    const auto end = std::min(path.find_first_of("\\/", pos), path.size());
    const std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    // Empty parts come from leading, doubled and trailing separators.
    if (part.empty() || part == ".") continue;
    // A ".." that was kept cannot be taken back by the next: "a\..\..\b" drops a, keeps the second
    // ".." and ends as "..\b".
    if (part == ".." && components.size() > fixed && components.back() != "..") {
      components.pop_back();
    } else if (part != ".." || !rooted) {
      // A rooted path drops a ".." that has nothing left to take back, so "C:\..\x" becomes
      // "C:\x"; a relative one must keep it.
      components.push_back(part);
    }
  }
  std::string out(path.substr(0, drive_end));
  if (rooted) out += network ? "\\\\" : "\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += '\\';
    out += components[i];
  }
  return fold_case(out);
}

bool leads_to(std::string_view entry, std::string_view file) {
  const std::string_view folder = trim(entry);
  // Without this a blank entry would join to the bare name and match a `file` given without a
  // folder.
  if (folder.empty()) return false;
  // The file's name: after its last separator, or after the drive of "C:ffmpeg.exe".
  auto name_start = file.find_last_of("\\/");
  if (name_start == std::string_view::npos)
    name_start = drive(file).empty() ? std::string_view::npos : 1;
  const std::string_view name =
      name_start == std::string_view::npos ? file : file.substr(name_start + 1);
  // Entry "C:/Bin/" and file "C:\bin\ffmpeg.exe" both come to "C:\BIN\FFMPEG.EXE".
  return comparable_path(join(folder, name)) == comparable_path(file);
}

}  // namespace platform::winpath
