#!/usr/bin/env bash
# Cross-builds the platform layer and its tests for 64-bit Windows with mingw-w64, GoogleTest
# included from Debian's sources. Usage: cross_build.sh <source dir> <build dir> [generator]
set -euo pipefail
source_dir=$1
build_dir=$2
generator=${3:-Ninja}

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres; do
  if ! command -v "$tool" >/dev/null; then
    echo "cross_build: $tool is missing; scripts/setup installs it" >&2
    exit 1
  fi
done
gtest_source=/usr/src/googletest
if [ ! -f "$gtest_source/CMakeLists.txt" ]; then
  echo "cross_build: no GoogleTest sources in $gtest_source; scripts/setup installs them" >&2
  exit 1
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G "$generator" \
    --toolchain "$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTROVANE_PLATFORM_ONLY=ON \
    -DTROVANE_GTEST_SOURCE="$gtest_source"
fi
cmake --build "$build_dir" -j2
