#include "platform/win32/win32_console.h"

#include <windows.h>

#include <mutex>

#include "platform/win32/wide_text.h"

namespace platform::win32 {

void Win32Console::write_line(const std::string& line) {
  static std::mutex mutex;  // one line at a time, from any thread
  std::lock_guard<std::mutex> lock(mutex);
  // A windowed program usually has no standard output: the line is then dropped.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!output || output == INVALID_HANDLE_VALUE) return;
  DWORD mode;
  if (GetConsoleMode(output, &mode)) {
    // A console shows UTF-16 whatever its code page.
    const std::wstring text = wide(line + "\n");
    DWORD written;
    WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  // A file or a pipe gets the UTF-8 bytes; any failure ends the attempt.
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(output, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace platform::win32
