// A tiny real Windows program that keeps a file open the way a running program does: opened for
// reading, shared for reading and writing but not for deletion, so that Windows refuses to delete
// the file or to move a folder above it. It holds the file until it is killed.
// Usage: hold_file FILE
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_file FILE\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
    return 1;
  }
  // The line the caller waits for before it goes on.
  std::puts("holding");
  std::fflush(stdout);
  for (;;) Sleep(INFINITE);
}
