// A copy of "ffmpeg.exe" for the Wine comparison: its version line names the file that runs, so
// the comparison learns which of several copies a command started.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-version") != 0) return 1;
  char path[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::printf("ffmpeg version copy-at-%s\n", path);
  return 0;
}
