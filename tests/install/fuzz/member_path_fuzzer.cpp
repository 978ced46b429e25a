// libFuzzer target: whatever a member's stored name is, its path lies inside the work folder.
// Built with clang (-fsanitize=fuzzer,address) and run for a fixed time by the tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/member_path.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string path = install::member_path(kWork, name);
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
