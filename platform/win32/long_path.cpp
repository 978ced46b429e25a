#include "platform/win32/long_path.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The current folder, "C:\work"; for "C:" alone the current folder of that drive. Asked of the
// system only for a drive, never for a name, so no device name can come back in its place.
std::wstring current_folder(const std::wstring& drive = {}) {
  const wchar_t* of = drive.empty() ? L"." : drive.c_str();
  const DWORD size = GetFullPathNameW(of, 0, nullptr, nullptr);
  if (size == 0) return drive;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(of, size, full.data(), nullptr);
  if (length == 0 || length >= size) return drive;
  full.resize(length);
  return full;
}

// `rest` split into components and applied to `out`; ".." never climbs above the root.
void append_components(std::wstring_view rest, std::vector<std::wstring>& out) {
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::wstring_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part == L"..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    // A folder on the way loses one final dot unless it is all dots ("..." is a name); its
    // spaces stay.
    if (!part.empty() && part.back() == L'.' &&
        part.find_first_not_of(L'.') != std::wstring_view::npos) {
      part.remove_suffix(1);
    }
    if (!part.empty() && part != L".") out.emplace_back(part);
  }
}

}  // namespace

std::wstring file_path(const std::string& path) {
  std::wstring text = wide(path);
  if (text.empty()) return text;
  if (text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) &&
      (text[2] == L'?' || text[2] == L'.') && is_separator(text[3])) {
    return text;
  }

  // The root and what lies below it, relative forms completed first.
  std::wstring root;  // "C:" or "UNC\server\share"
  std::vector<std::wstring> components;
  std::wstring_view rest = text;
  if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    std::vector<std::wstring> share;
    append_components(rest.substr(2), share);
    if (share.size() < 2) return text;  // no server and share: left for the system to refuse
    root = L"UNC\\" + share[0] + L"\\" + share[1];
    components.assign(share.begin() + 2, share.end());
    rest = {};
  } else if (text.size() >= 2 && is_drive_letter(text[0]) && text[1] == L':') {
    root = text.substr(0, 2);
    rest.remove_prefix(2);
    if (rest.empty() || !is_separator(rest[0])) {
      // "C:x": relative to that drive's current folder.
      const std::wstring current = current_folder(root);
      if (current.size() >= 3) append_components(std::wstring_view(current).substr(3), components);
    }
  } else {
    const std::wstring current = current_folder();
    if (current.size() < 2 || current[1] != L':') return text;
    root = current.substr(0, 2);
    // "\x" starts at the current drive's root, "x" at the current folder.
    if (!is_separator(text[0]) && current.size() >= 3) {
      append_components(std::wstring_view(current).substr(3), components);
    }
  }
  append_components(rest, components);
  // Every trailing dot and space goes from the last component only ("C:\\tst \\x. " is the file
  // "x" in the folder "tst "), and not when the path ends in a separator.
  if (!components.empty() && !is_separator(text.back())) {
    std::wstring& last = components.back();
    while (!last.empty() && (last.back() == L'.' || last.back() == L' ')) last.pop_back();
    if (last.empty()) components.pop_back();
  }

  std::wstring out = L"\\\\?\\" + root + L"\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out += L'\\';
    out += components[i];
  }
  return out;
}

}  // namespace platform::win32
