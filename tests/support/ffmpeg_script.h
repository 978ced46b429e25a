// A stand-in "ffmpeg.exe" for the emulated Windows: a shell script, which the emulated loader
// runs as Windows runs a real program, so the version probe really starts a child.
#pragma once

#include <string>
#include <string_view>

// A script that prints `output` on standard output and ends with `exit_code`.
std::string ffmpeg_script(std::string_view output, int exit_code = 0);

// The same, needing the DLLs `dlls` ("a.dll b.dll"): the emulated loader ends it with
// STATUS_DLL_NOT_FOUND, before it prints anything, when one cannot be found.
std::string ffmpeg_script_importing(std::string_view dlls, std::string_view output);

// A script that never ends by itself.
std::string hanging_script();
