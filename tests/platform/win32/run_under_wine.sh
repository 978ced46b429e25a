#!/usr/bin/env bash
# Runs Windows test programs under 64-bit Wine, all in one throwaway prefix (a new prefix takes
# about ten seconds to start). No display is needed. Usage: run_under_wine.sh <program.exe>...
set -euo pipefail

loader=$(command -v wine64 || true)
[ -n "$loader" ] || [ ! -x /usr/lib/wine/wine64 ] || loader=/usr/lib/wine/wine64
if [ -z "$loader" ]; then
  echo "run_under_wine: wine64 is missing; scripts/setup installs it" >&2
  exit 1
fi
server=$(command -v wineserver || true)
[ -n "$server" ] || [ ! -x /usr/lib/wine/wineserver64 ] || server=/usr/lib/wine/wineserver64

prefix=$(mktemp -d "${TMPDIR:-/tmp}/trovane-wine.XXXXXX")
cleanup() {
  # Ends this prefix's server (and only it) before its folder goes.
  [ -z "$server" ] || WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made; no display at all.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

status=0
for program in "$@"; do
  echo "=== $(basename "$program") under $("$loader" --version)"
  "$loader" "$program" || status=1
done
exit $status
