// libFuzzer target: whatever a member's stored name is, its path lies inside the work folder, and
// a member that could reach a device or hide part of its name is refused with a text that shows
// the whole name. Built with clang (-fsanitize=fuzzer,address) and run for a fixed time by the
// tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/archive/member_path.h"
#include "platform/winpath.h"

namespace {

constexpr std::string_view kWork = "C:\\Users\\me\\AppData\\Local\\Temp\\trovane";

[[noreturn]] void fail(const char* why, std::string_view name, std::string_view path) {
  std::fprintf(stderr, "member path escapes (%s): name \"%.*s\" -> \"%.*s\"\n", why,
               static_cast<int>(name.size()), name.data(), static_cast<int>(path.size()),
               path.data());
  std::abort();
}

void check_component(std::string_view c, std::string_view name, std::string_view path) {
  if (c.empty()) fail("empty component", name, path);
  if (c == "." || c == "..") fail("dot component", name, path);
  if (c.back() == '.' || c.back() == ' ') fail("trailing dot or space", name, path);
  for (const char ch : c) {
    if (ch == '/' || ch == '\\') fail("separator inside a component", name, path);
    if (install::FORBIDDEN_NAME_CHARACTERS.find(ch) != std::string_view::npos) {
      fail("forbidden character (a drive needs one)", name, path);
    }
  }
}

// Windows' device names, spelled out; a component names one when the part before its first dot,
// trailing spaces dropped, is one of them in any letter case.
bool names_a_device(std::string_view component) {
  static const std::string_view kDevices[] = {
      "con",         "prn",         "aux",         "nul",        "com1",        "com2",
      "com3",        "com4",        "com5",        "com6",       "com7",        "com8",
      "com9",        "lpt1",        "lpt2",        "lpt3",       "lpt4",        "lpt5",
      "lpt6",        "lpt7",        "lpt8",        "lpt9",       "com\xC2\xB9", "com\xC2\xB2",
      "com\xC2\xB3", "lpt\xC2\xB9", "lpt\xC2\xB2", "lpt\xC2\xB3"};
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string lower = platform::winpath::to_lower(base);
  for (const std::string_view device : kDevices) {
    if (lower == device) return true;
  }
  return false;
}

bool has_control_byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// A refused name is refused for a reason that its text shows whole; an accepted one writes no
// device and no control character.
void check_refusal(std::string_view name, std::string_view path) {
  const std::string refusal = install::member_name_refusal(name);
  bool device = false;
  for (const std::string& c : install::member_components(name)) device |= names_a_device(c);
  const bool control = has_control_byte(name);
  if (refusal.empty()) {
    if (control) fail("a control character is accepted", name, path);
    if (device) fail("a device name is accepted", name, path);
    return;
  }
  if (!control && !device) fail("refused for no reason", name, path);
  if (has_control_byte(refusal)) fail("the refusal holds a control character", name, path);
  // Every byte of the name is in the text, escaped or as it is.
  if (refusal.find(install::printable_name(name)) == std::string::npos) {
    fail("the refusal does not show the whole name", name, path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string path = install::member_path(kWork, name);
  check_refusal(name, path);
  if (path.compare(0, kWork.size(), kWork) != 0) fail("outside the work folder", name, path);
  std::string_view rest = std::string_view(path).substr(kWork.size());
  if (rest.empty()) return 0;  // nothing left of the name: the work folder itself
  if (rest.front() != '\\') fail("not below the work folder", name, path);
  rest.remove_prefix(1);
  // Components are joined with single backslashes: no separator at the start, none doubled.
  for (;;) {
    const std::size_t end = rest.find('\\');
    check_component(rest.substr(0, end), name, path);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The pure rule and the joined path agree.
  std::string joined(kWork);
  for (const std::string& c : install::member_components(name)) joined += "\\" + c;
  if (joined != path) fail("components and path disagree", name, path);
  return 0;
}
