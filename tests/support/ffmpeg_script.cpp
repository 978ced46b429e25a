#include "tests/support/ffmpeg_script.h"

std::string ffmpeg_script(std::string_view output, int exit_code) {
  // A quoted here-document prints the text as it is, without expansions.
  return "#!/bin/sh\ncat <<'TROVANE_OUTPUT'\n" + std::string(output) + "\nTROVANE_OUTPUT\nexit " +
         std::to_string(exit_code) + "\n";
}

std::string hanging_script() {
  return "#!/bin/sh\necho 'ffmpeg version 1'\nexec sleep 600\n";
}
