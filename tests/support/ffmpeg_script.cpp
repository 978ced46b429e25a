/*
 * Builds the text of small shell scripts that tests run in place of ffmpeg.
 */
#include "tests/support/ffmpeg_script.h"

std::string ffmpeg_script(std::string_view output, int exit_code) {
  // A quoted here-document prints the text as it is, without expansions.
  return "#!/bin/sh\ncat <<'TROVANE_OUTPUT'\n" + std::string(output) + "\nTROVANE_OUTPUT\nexit " +
         std::to_string(exit_code) + "\n";
}

std::string ffmpeg_script_importing(std::string_view dlls, std::string_view output) {
  // The interpreter line must stay first, so the imports go in after its newline, at index 10.
  std::string script = ffmpeg_script(output);
  return script.insert(script.find('\n') + 1, "# imports: " + std::string(dlls) + "\n");
}

std::string hanging_script() {
  return "#!/bin/sh\necho 'ffmpeg version 1'\nexec sleep 600\n";
}
