#include "install/install_choice.h"

#include "platform/winpath.h"

namespace install {

namespace wp = platform::winpath;

Question install_question(const std::optional<std::string>& external_ffmpeg_path,
                          bool path_configured, const std::vector<std::string>& found_locations) {
  if (external_ffmpeg_path) {
    const std::string external_dir = wp::folder_of(*external_ffmpeg_path);
    return {"External Installation Found", "FFmpeg is already installed at:\n  " + external_dir +
                                               "\n\nDo you want to:\n"
                                               "  \u2022 Install latest version at C:\\ffmpeg\n"
                                               "  \u2022 Remove " +
                                               external_dir +
                                               " from PATH\n"
                                               "  \u2022 Use C:\\ffmpeg instead\n\n"
                                               "Yes: Replace with C:\\ffmpeg\n"
                                               "No: Keep current installation"};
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

InstallTarget install_target(bool path_configured, const std::optional<std::string>& ffmpeg_path,
                             const std::vector<std::string>& found_locations,
                             std::string_view default_dir) {
  if (path_configured && ffmpeg_path) {
    // folder_of, not a bare parent: a PATH entry "C:\ffmpeg\bin\\" gives the file
    // "C:\ffmpeg\bin\\ffmpeg.exe", whose bin folder is still "C:\ffmpeg\bin".
    const std::string dir = wp::parent(wp::folder_of(*ffmpeg_path));
    return {dir, "[*] Update target: " + dir};
  }
  if (!found_locations.empty()) {
    const std::string dir = wp::parent(found_locations.front());
    return {dir, "[*] Found FFmpeg at: " + dir};
  }
  return {std::string(default_dir), "[*] Installation target: " + std::string(default_dir)};
}

}  // namespace install
