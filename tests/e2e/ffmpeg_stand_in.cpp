// A tiny real Windows program that plays "ffmpeg.exe" in the end-to-end run's archive: it
// answers "-version" with a version line, as FFmpeg does, and anything else with an error.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-version") == 0) {
    std::puts("ffmpeg version n8.1-e2e Copyright (c) 2000-2025 the FFmpeg developers");
    std::puts("built with the Trovane end-to-end test");
    return 0;
  }
  std::fputs("usage: ffmpeg -version\n", stderr);
  return 1;
}
