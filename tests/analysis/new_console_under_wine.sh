#!/usr/bin/env bash
# The report's "[!] A new Command Prompt runs another copy first" line against the real thing:
# for each seeded machine (machine and user PATH in the Wine registry, copies of ffmpeg.exe that
# print their own path), the copy that the report names (the "[!]" line's, else the report's own)
# must be the copy that `wine cmd /c ffmpeg -version`, a fresh process started in the profile
# folder, runs. Usage: new_console_under_wine.sh REPORT_ONCE_EXE FFMPEG_COPY_EXE
set -euo pipefail
report_exe=$1 copy_exe=$2

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/trovane-console.XXXXXX")
cleanup() {
  WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
"$wine" wineboot -i > /dev/null 2>&1
"$server" -w

drive_c=$prefix/drive_c
user=$(ls "$drive_c/users" | grep -vix public | head -n1)
profile_unix=$drive_c/users/$user
profile='C:\users\'"$user"
machine_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path='C:\windows\system32;C:\windows;C:\windows\system32\wbem'

# A Windows path on drive C: as a host path (the folders are made in lower case).
host() { echo "$drive_c/$(echo "${1#[Cc]:\\}" | tr '\\' / | tr 'A-Z' 'a-z')"; }
put_copy() { mkdir -p "$(dirname "$(host "$1")")"; cp "$copy_exe" "$(host "$1")"; }
put_bat() {
  mkdir -p "$(dirname "$(host "$1")")"
  printf '@echo ffmpeg version copy-at-%%~f0\r\n' > "$(host "$1")"
}
lower() { tr 'A-Z' 'a-z'; }

failures=0
# machine NAME MACHINE_EXTRA USER_PATH: sets both PATH values; the copies are put by the caller.
check() {
  local name=$1 machine=$2 user_path=$3 report expected ran
  "$wine" reg add "$machine_key" /v Path /t REG_EXPAND_SZ /d "$machine" /f > /dev/null
  "$wine" reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d "$user_path" /f > /dev/null
  report=$("$wine" "$report_exe" | tr -d '\r')
  expected=$(echo "$report" | sed -n 's/^\[!\] A new Command Prompt runs another copy first: //p')
  [ -n "$expected" ] || expected=$(echo "$report" | sed -n 's/^    Location: //p')
  if [ -z "$expected" ] && echo "$report" | grep -qxF '    C:\ffmpeg\bin ... Found'; then
    expected='C:\ffmpeg\bin\ffmpeg.exe'
  fi
  ran=$(cd "$profile_unix" && "$wine" cmd /c ffmpeg -version 2>/dev/null | tr -d '\r' |
    sed -n 's/^ffmpeg version copy-at-//p' | head -n1)
  if [ "$(echo "$expected" | lower)" = "$(echo "$ran" | lower)" ]; then
    echo "agree: $name: ${ran:-(nothing)}"
  else
    echo "DIFFER: $name: the report names \"${expected:-(nothing)}\", cmd ran \"${ran:-(nothing)}\""
    echo "$report" | sed 's/^/    | /'
    failures=$((failures + 1))
  fi
}
reset_copies() { rm -rf "$drive_c/ffmpeg" "$drive_c/seeds" "$profile_unix/ffmpeg.exe" "$profile_unix/seeds"; }

reset_copies; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'
check "the managed copy alone" "$system_path" 'C:\ffmpeg\bin'

reset_copies; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'; put_copy 'C:\seeds\choco\bin\ffmpeg.exe'
check "a copy on the machine PATH" "$system_path;C:\\seeds\\choco\\bin" 'C:\ffmpeg\bin'

reset_copies; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'; put_copy 'C:\seeds\choco\bin\ffmpeg.exe'
check "the machine's copy through a variable" "$system_path;%SystemDrive%\\seeds\\choco\\bin" \
  'C:\ffmpeg\bin'

reset_copies; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'; put_copy "$profile\\seeds\\shims\\ffmpeg.exe"
check "a user entry through %USERPROFILE%" "$system_path" '%USERPROFILE%\seeds\shims;C:\ffmpeg\bin'

reset_copies; put_copy "$profile\\ffmpeg.exe"; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'
check "a copy in the profile folder" "$system_path" 'C:\ffmpeg\bin'

reset_copies; put_copy 'C:\seeds\quoted tools\ffmpeg.exe'
check "a quoted entry" "$system_path" '"C:\seeds\quoted tools"'

reset_copies; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'; put_bat 'C:\seeds\wrappers\ffmpeg.bat'
check "a .bat in an earlier folder" "$system_path" 'C:\seeds\wrappers;C:\ffmpeg\bin'

reset_copies; put_copy 'C:\ffmpeg\bin\ffmpeg.exe'; put_copy 'C:\seeds\tools\ffmpeg.exe'
check "two user entries, the earlier wins" "$system_path" 'C:\ffmpeg\bin;C:\seeds\tools'

[ "$failures" -eq 0 ] || { echo "$failures machine(s) differ"; exit 1; }
echo "every seeded machine agrees"
