#include "platform/win32/win32_account.h"

#include <shlobj.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/wide_text.h"
#include "platform/winpath.h"

namespace platform::win32 {
namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::string> folder;
  if (SUCCEEDED(result) && path) folder = narrow(path);
  CoTaskMemFree(path);  // owed even when the call failed
  return folder;
}

std::optional<std::string> windows_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return narrow(std::wstring_view(buffer, length));
}

std::optional<std::string> user_name() {
  wchar_t buffer[257];
  DWORD size = 257;
  if (!GetUserNameW(buffer, &size) || size == 0) return std::nullopt;
  return narrow(std::wstring_view(buffer, size - 1));  // size counts the NUL
}

std::optional<std::string> computer_name() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buffer, &size)) return std::nullopt;
  return narrow(std::wstring_view(buffer, size));
}

void add(Variables& variables, const char* name, const std::optional<std::string>& value) {
  if (value) set_variable(variables, name, *value);
}

}  // namespace

Variables Win32Account::variables() {
  Variables variables;
  try {
    const auto windows = windows_folder();
    add(variables, "SystemDrive", windows ? std::optional(winpath::drive(*windows)) : std::nullopt);
    add(variables, "SystemRoot", windows);
    add(variables, "windir", windows);
    add(variables, "ComputerName", computer_name());
    add(variables, "ProgramFiles", known_folder(FOLDERID_ProgramFiles));
    add(variables, "ProgramFiles(x86)", known_folder(FOLDERID_ProgramFilesX86));
    add(variables, "CommonProgramFiles", known_folder(FOLDERID_ProgramFilesCommon));
    add(variables, "ProgramData", known_folder(FOLDERID_ProgramData));
    add(variables, "ALLUSERSPROFILE", known_folder(FOLDERID_ProgramData));
    add(variables, "PUBLIC", known_folder(FOLDERID_Public));
    add(variables, "USERNAME", user_name());
    const auto profile = known_folder(FOLDERID_Profile);
    add(variables, "USERPROFILE", profile);
    if (profile) {
      // Where no home folder is set for the account, Windows makes the profile the home.
      const std::string drive = winpath::drive(*profile);
      add(variables, "HOMEDRIVE", drive);
      add(variables, "HOMEPATH", profile->substr(drive.size()));
    }
    add(variables, "APPDATA", known_folder(FOLDERID_RoamingAppData));
    add(variables, "LOCALAPPDATA", known_folder(FOLDERID_LocalAppData));
  } catch (const std::exception&) {
    // A name that is not text keeps what was read so far.
  }
  return variables;
}

}  // namespace platform::win32
