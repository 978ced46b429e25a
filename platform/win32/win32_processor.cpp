#include "platform/win32/win32_processor.h"

#include <windows.h>

namespace platform::win32 {

NativeMachine Win32Processor::native_machine() {
  // IsWow64Process2 came with Windows 10 1709; before it there was no ARM64 Windows that runs
  // x64 programs, so a system without it is an x64 one.
  using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto is_wow64_process2 =
      kernel32 ? reinterpret_cast<IsWow64Process2Fn>(
                     reinterpret_cast<void*>(GetProcAddress(kernel32, "IsWow64Process2")))
               : nullptr;
  USHORT process_machine = 0;
  USHORT native = 0;
  if (!is_wow64_process2 || !is_wow64_process2(GetCurrentProcess(), &process_machine, &native)) {
    return NativeMachine::x64;
  }
  switch (native) {
    case IMAGE_FILE_MACHINE_AMD64:
      return NativeMachine::x64;
    case 0xAA64:  // IMAGE_FILE_MACHINE_ARM64, missing from older SDK headers
      return NativeMachine::arm64;
    default:
      return NativeMachine::other;
  }
}

}  // namespace platform::win32
