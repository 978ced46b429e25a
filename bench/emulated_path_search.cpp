// How fast the emulated Windows answers a PATH search: "is there an ffmpeg.exe in each of these
// folders?" for 1000 folders that do not exist (in varied letter case) and for 1000 that do,
// against std::filesystem::exists on the same host paths as the baseline.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/emulated/emulated_windows.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body>
double best_ms(Body body) {
  double best = 1e9;
  for (int round = 0; round < 20; ++round) {
    const auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const auto root = std::filesystem::temp_directory_path() / "trovane-bench-path-search";
  std::filesystem::remove_all(root);
  platform::emulated::EmulatedWindows windows(root);
  auto& files = windows.files();

  std::vector<std::string> missing, present;
  for (int i = 0; i < 1000; ++i) {
    missing.push_back("C:\\Program Files\\Missing Tool " + std::to_string(i) + "\\BIN\\ffmpeg.exe");
    present.push_back("c:\\tools\\tool" + std::to_string(i) + "\\ffmpeg.exe");
    std::filesystem::create_directories(root / "drive_c" / "Tools" / ("Tool" + std::to_string(i)));
  }
  // PATH folders have usually been there for a while: let the new ones settle.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::vector<std::filesystem::path> missing_host, present_host;
  for (const auto& p : missing) missing_host.push_back(windows.host_path(p));
  for (const auto& p : present) present_host.push_back(windows.host_path(p));

  int found = 0;
  const double emulated_missing = best_ms([&] {
    for (const auto& p : missing) found += files.exists(p);
  });
  const double host_missing = best_ms([&] {
    for (const auto& p : missing_host) found += std::filesystem::exists(p);
  });
  const double emulated_present = best_ms([&] {
    for (const auto& p : present) found += files.exists(p);
  });
  const double host_present = best_ms([&] {
    for (const auto& p : present_host) found += std::filesystem::exists(p);
  });
  std::printf(
      "PATH search, 1000 missing folders: emulated %.2f ms, host exists() %.2f ms (x%.1f)\n",
      emulated_missing, host_missing, emulated_missing / host_missing);
  std::printf(
      "PATH search, 1000 folders in other letter case: emulated %.2f ms, host exists() "
      "%.2f ms (x%.1f)\n",
      emulated_present, host_present, emulated_present / host_present);
  std::filesystem::remove_all(root);
  return found < 0;
}
