/*
 * Turns what is known of existing FFmpeg copies into the question put to the user, a count of the
 * other programs in a folder, and the folder to install into. The three functions work from their
 * arguments and keep no state. Question and target are chosen by separate chains of tests in which
 * the first match wins, so a change to the order of one must be weighed against the other.
 */
#include "install/install_choice.h"

#include <algorithm>
#include <iterator>

#include "platform/winpath.h"

namespace install {

namespace wp = platform::winpath;

// An external path wins even when path_configured is set, and not_working counts only together
// with path_configured. The texts spell out C:\ffmpeg while install_target takes default_dir, so
// the two must be kept in step.
Question install_question(const std::optional<std::string>& external_ffmpeg_path,
                          bool path_configured, bool not_working,
                          const std::vector<std::string>& found_locations,
                          std::size_t other_programs) {
  if (external_ffmpeg_path) {
    const std::string external_dir = wp::folder_of(*external_ffmpeg_path);
    Question question{"External Installation Found",
                      "FFmpeg is already installed at:\n  " + external_dir +
                          "\n\nDo you want to:\n"
                          "  \u2022 Install latest version at C:\\ffmpeg\n"
                          "  \u2022 Remove " +
                          external_dir +
                          " from PATH\n"
                          "  \u2022 Use C:\\ffmpeg instead\n\n"
                          "Yes: Replace with C:\\ffmpeg\n"
                          "No: Keep current installation"};
    // Removing a shared folder (a package manager's links or shims) takes its other programs off
    // the PATH too: the user decides knowing that.
    if (other_programs > 0) {
      question.text += "\n\nNote: " + external_dir + " also holds " +
                       std::to_string(other_programs) +
                       " other programs; they will no longer be found through the PATH.";
    }
    return question;
  }
  if (path_configured && not_working) {
    return {"Confirm",
            "FFmpeg is installed but does not start.\nDo you want to repair it by installing the "
            "latest version?"};
  }
  if (path_configured) {
    return {"Confirm",
            "FFmpeg is already installed.\nDo you want to update to the latest version?"};
  }
  if (!found_locations.empty()) {
    return {"Confirm",
            "FFmpeg was found but PATH is not configured.\nConfigure PATH and optionally update?"};
  }
  return {"Confirm", "FFmpeg will be installed to C:\\ffmpeg.\nProceed with installation?"};
}

// The listed extensions must carry their dot, as the name is cut from the dot on. With ".exe" and
// ".cmd" listed, ffmpeg.exe adds nothing, while tool.EXE and tool.cmd add two: files are counted,
// not distinct names.
std::size_t count_other_programs(const std::vector<platform::DirEntry>& entries,
                                 const std::vector<std::string>& extensions) {
  static constexpr std::string_view kOwnPrograms[] = {"ffmpeg", "ffprobe", "ffplay"};
  std::size_t count = 0;
  for (const auto& entry : entries) {
    if (entry.kind == platform::FileKind::directory) continue;
    // The last dot splits the name: tool-1.2.exe gives the stem tool-1.2 and the extension .exe.
    const auto dot = entry.name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string_view name(entry.name);
    const auto extension = name.substr(dot);
    const auto stem = name.substr(0, dot);
    const auto matches = [](std::string_view with) {
      return [with](std::string_view e) { return wp::equals_ignore_case(e, with); };
    };
    if (std::none_of(extensions.begin(), extensions.end(), matches(extension))) continue;
    if (std::any_of(std::begin(kOwnPrograms), std::end(kOwnPrograms), matches(stem))) continue;
    ++count;
  }
  return count;
}

InstallTarget install_target(bool path_configured, const std::optional<std::string>& ffmpeg_path,
                             const std::vector<std::string>& found_locations,
                             std::string_view default_dir) {
  // Without a path, path_configured alone falls through to the found locations.
  if (path_configured && ffmpeg_path) {
    // folder_of, not a bare parent: a PATH entry "C:\ffmpeg\bin\\" gives the file
    // "C:\ffmpeg\bin\\ffmpeg.exe", whose bin folder is still "C:\ffmpeg\bin".
    const std::string dir = wp::parent(wp::folder_of(*ffmpeg_path));
    return {dir, "[*] Update target: " + dir};
  }
  if (!found_locations.empty()) {
    // Only the first location is used, and it is taken for a bin folder: C:\tools\ffmpeg\bin gives
    // C:\tools\ffmpeg.
    const std::string dir = wp::parent(found_locations.front());
    return {dir, "[*] Found FFmpeg at: " + dir};
  }
  return {std::string(default_dir), "[*] Installation target: " + std::string(default_dir)};
}

}  // namespace install
