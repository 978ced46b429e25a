// A console program for the child-runner tests. Its first argument chooses what it does:
//   echo <code> <argument>...   each argument on its own line to standard output,
//                               "to standard error" to standard error, then exits with <code>
//   flood <bytes>               <bytes> bytes to each output, interleaved
//   ansi                        the byte 0xE9 and a line end to standard output
//   sleep                       waits a minute
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "echo" && argc > 2) {
    for (int i = 3; i < argc; ++i) std::printf("%s\n", argv[i]);  // CR LF: stdout is in text mode
    std::fprintf(stderr, "to standard error\n");
    return std::atoi(argv[2]);
  }
  if (mode == "flood" && argc > 2) {
    const long total = std::atol(argv[2]);
    const std::string chunk(4096, 'x');
    for (long done = 0; done < total; done += static_cast<long>(chunk.size())) {
      std::fwrite(chunk.data(), 1, chunk.size(), stdout);
      std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    }
    return 0;
  }
  if (mode == "ansi") {
    std::fputs("\xE9\n", stdout);
    return 0;
  }
  if (mode == "sleep") {
    Sleep(60000);
    return 0;
  }
  std::fprintf(stderr, "unknown mode\n");
  return 2;
}
