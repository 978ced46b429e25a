#include "install/download/release_list.h"

#include <algorithm>
#include <cstdint>

namespace install {
namespace {

// A release line's version: "8.1" as {8, 1}.
using Version = std::vector<std::uint64_t>;

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  while (true) {
    const std::size_t end = std::min(text.find('.'), text.size());
    const std::string_view part = text.substr(0, end);
    if (part.empty() || part.size() > 9 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    version.push_back(std::stoull(std::string(part)));
    if (end == text.size()) return version;
    text.remove_prefix(end + 1);
  }
}

// A name split into its release line and the rest: the kind, with the line's version taken out
// of every field that carries it ("ffmpeg-n*-latest-win64-gpl-shared-*.zip").
struct ReleaseName {
  std::string kind;
  Version version;
};

std::vector<std::string_view> fields_of(std::string_view name) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t dash = name.find('-');
    fields.push_back(name.substr(0, dash));
    if (dash == std::string_view::npos) return fields;
    name.remove_prefix(dash + 1);
  }
}

std::optional<ReleaseName> parse_release_name(std::string_view name) {
  const std::vector<std::string_view> fields = fields_of(name);
  // The line is the field "n" + version; the version may stand again in a later field, alone or
  // before the extension ("8.1.zip").
  const auto line = std::find_if(fields.begin(), fields.end(), [](std::string_view field) {
    return field.size() > 1 && field[0] == 'n' && parse_version(field.substr(1));
  });
  if (line == fields.end()) return std::nullopt;
  const std::string_view version = line->substr(1);
  ReleaseName parsed{{}, *parse_version(version)};
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    if (field != fields.begin()) parsed.kind += '-';
    if (field == line) {
      parsed.kind += "n*";
    } else if (*field == version) {
      parsed.kind += '*';
    } else if (field->starts_with(version) && field->size() > version.size() + 1 &&
               (*field)[version.size()] == '.' &&
               !((*field)[version.size() + 1] >= '0' && (*field)[version.size() + 1] <= '9')) {
      parsed.kind += '*';
      parsed.kind += field->substr(version.size());
    } else {
      parsed.kind += *field;
    }
  }
  return parsed;
}

}  // namespace

std::optional<std::string> newest_release_line(std::string_view name,
                                               const std::vector<std::string>& names) {
  const auto ours = parse_release_name(name);
  if (!ours) return std::nullopt;
  std::optional<std::string> newest;
  Version newest_version = ours->version;
  for (const auto& listed : names) {
    const auto other = parse_release_name(listed);
    if (other && other->kind == ours->kind && other->version > newest_version) {
      newest = listed;
      newest_version = other->version;
    }
  }
  return newest;
}

std::optional<std::string> arm64_build(std::string_view name) {
  constexpr std::string_view kX64 = "win64";
  constexpr std::string_view kArm64 = "winarm64";
  std::string result;
  bool found = false;
  bool first = true;
  for (const std::string_view field : fields_of(name)) {
    if (!first) result += '-';
    first = false;
    if (!found && field == kX64) {
      result += kArm64;
      found = true;
    } else {
      result += field;
    }
  }
  if (!found) return std::nullopt;
  return result;
}

std::string dropped_line_note(std::string_view name, std::string_view newer) {
  return "[*] " + std::string(name) + " is no longer published; installing " + std::string(newer);
}

ArchiveChoice choose_archive(std::string_view name,
                             const std::optional<std::vector<std::string>>& listed, bool arm64) {
  ArchiveChoice choice{std::string(name), {}};
  const auto is_listed = [&](const std::string& file) {
    return listed && std::find(listed->begin(), listed->end(), file) != listed->end();
  };
  // The configured line stands while the list names a build of it this PC can use: an archive
  // missing from the server then is only being replaced.
  const auto arm_build = arm64_build(choice.name);
  const bool line_named = is_listed(choice.name) || (arm64 && arm_build && is_listed(*arm_build));
  if (listed && !line_named) {
    if (auto newer = newest_release_line(choice.name, *listed)) {
      choice.lines.push_back(dropped_line_note(choice.name, *newer));
      choice.name = std::move(*newer);
    }
  }
  if (arm64) {
    const auto arm = arm64_build(choice.name);
    if (arm && is_listed(*arm)) {
      choice.lines.push_back("[*] This is an ARM64 PC: installing the ARM64 build of FFmpeg");
      choice.name = *arm;
    } else {
      choice.lines.push_back("[*] No ARM64 build is listed; installing the x64 build");
    }
  }
  return choice;
}

}  // namespace install
