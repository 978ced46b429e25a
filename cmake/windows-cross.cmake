# The whole tool for 64-bit Windows, cross-built with mingw-w64 (posix threads) against the
# static sysroot of Qt, OpenSSL, libcurl, libarchive, zlib, bzip2 and liblzma that
# scripts/windows-sysroot makes ready (or TROVANE_SYSROOT, when given), and the libcurl with
# Windows SSPI that scripts/windows-curl-sspi builds into the build folder (TROVANE_CURL_PREFIX).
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

# The sysroot's libcurl cannot ask Windows for the signed-in user's credentials (no SSPI), which
# a proxy asking for Negotiate or NTLM needs: this build links one that can. The script is run
# on every read (it returns at once when its stamp is there), so a deleted or outdated copy is
# built again rather than the sysroot's found in its place.
if(NOT TROVANE_CURL_PREFIX)
  set(TROVANE_CURL_PREFIX ${CMAKE_BINARY_DIR}/curl-sspi CACHE PATH "The libcurl (with SSPI) of the Windows build")
endif()
execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-curl-sspi
                        ${TROVANE_SYSROOT} ${TROVANE_CURL_PREFIX}
                RESULT_VARIABLE curl_result)
if(NOT curl_result EQUAL 0)
  message(FATAL_ERROR "scripts/windows-curl-sspi could not build libcurl with SSPI")
endif()
# try_compile projects read this file again: hand them the folders (the sysroot's script is not
# run again; the libcurl's returns at once).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TROVANE_SYSROOT TROVANE_CURL_PREFIX)

# That libcurl's CMake package by name (also over a CURL_DIR cached by an earlier configure), then
# the sysroot, then the mingw-w64 runtime (its system libraries).
set(CURL_DIR ${TROVANE_CURL_PREFIX}/lib/cmake/CURL)
set(CMAKE_FIND_ROOT_PATH ${TROVANE_CURL_PREFIX} ${TROVANE_SYSROOT} /usr/x86_64-w64-mingw32)
