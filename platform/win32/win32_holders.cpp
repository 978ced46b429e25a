// Which programs hold files open, asked of the Restart Manager (rstrtmgr.dll).
#include <windows.h>

#include <restartmanager.h>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_files.h"

namespace platform::win32 {
namespace {

class RestartManagerSession {
 public:
  RestartManagerSession() {
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    started_ = RmStartSession(&handle_, 0, key) == ERROR_SUCCESS;
  }
  RestartManagerSession(const RestartManagerSession&) = delete;
  RestartManagerSession& operator=(const RestartManagerSession&) = delete;
  ~RestartManagerSession() {
    if (started_) RmEndSession(handle_);
  }
  bool started() const { return started_; }
  DWORD get() const { return handle_; }

 private:
  DWORD handle_ = 0;
  bool started_ = false;
};

}  // namespace

std::vector<FileHolder> Win32Files::holders(const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  RestartManagerSession session;
  if (!session.started()) return {};
  // The Restart Manager takes plain full paths, not the \\?\ form.
  std::vector<std::wstring> files;
  std::vector<LPCWSTR> names;
  for (const auto& path : paths) files.push_back(wide(path));
  for (const auto& file : files) names.push_back(file.c_str());
  if (RmRegisterResources(session.get(), static_cast<UINT>(names.size()), names.data(), 0, nullptr,
                          0, nullptr) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<RM_PROCESS_INFO> found;
  UINT needed = 0;
  UINT count = 0;
  DWORD reasons = 0;
  DWORD result = RmGetList(session.get(), &needed, &count, nullptr, &reasons);
  // The list may grow between two calls: asked again a few times with room for what was needed.
  for (int attempt = 0; attempt < 3 && result == ERROR_MORE_DATA; ++attempt) {
    found.resize(needed);
    count = needed;
    result = RmGetList(session.get(), &needed, &count, found.data(), &reasons);
  }
  if (result != ERROR_SUCCESS) return {};
  found.resize(count);
  std::vector<FileHolder> holders;
  for (const auto& process : found) {
    FileHolder holder{narrow(process.strAppName), process.Process.dwProcessId};
    bool known = false;
    for (const auto& h : holders) known = known || h == holder;
    if (!known) holders.push_back(std::move(holder));
  }
  return holders;
}

}  // namespace platform::win32
