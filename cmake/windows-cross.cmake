# The whole tool for 64-bit Windows, cross-built with mingw-w64 (posix threads) against the
# static sysroot of Qt, OpenSSL, libcurl, libarchive, zlib, bzip2 and liblzma that
# scripts/windows-sysroot makes ready (or TROVANE_SYSROOT, when given).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

if(NOT TROVANE_SYSROOT)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-sysroot
                  OUTPUT_VARIABLE TROVANE_SYSROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE sysroot_result)
  if(NOT sysroot_result EQUAL 0)
    message(FATAL_ERROR "scripts/windows-sysroot could not make the Windows sysroot ready")
  endif()
  set(TROVANE_SYSROOT ${TROVANE_SYSROOT} CACHE PATH "The mingw-w64 sysroot of the Windows build")
endif()
# try_compile projects read this file again: hand them the folder instead of the script's run.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TROVANE_SYSROOT)

# The sysroot first, then the mingw-w64 runtime (its system libraries).
set(CMAKE_FIND_ROOT_PATH ${TROVANE_SYSROOT} /usr/x86_64-w64-mingw32)
