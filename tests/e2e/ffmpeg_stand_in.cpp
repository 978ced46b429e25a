// A tiny real Windows program that plays "ffmpeg.exe" in the end-to-end run's archive: it
// answers "-version" with a version line, as FFmpeg does, and anything else with an error. Like
// FFmpeg's own programs it imports avutil-60.dll (avutil_stand_in.cpp), which gives the version:
// without that DLL beside it, Windows does not start it.
#include <cstdio>
#include <cstring>

extern "C" __declspec(dllimport) const char* av_version_info();

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-version") == 0) {
    std::printf("ffmpeg version %s Copyright (c) 2000-2025 the FFmpeg developers\n",
                av_version_info());
    std::puts("built with the Trovane end-to-end test");
    return 0;
  }
  std::fputs("usage: ffmpeg -version\n", stderr);
  return 1;
}
