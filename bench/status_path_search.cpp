// The status analysis's PATH search (_check_ffmpeg_in_path) on the emulated Windows, over a
// user PATH at the registry's limit: 32,767 characters in about 1,000 entries, none holding
// FFmpeg. Half the entries name folders that exist (in other letter case), the rest folders
// that do not, %VAR% references and quoted entries. The baseline is std::filesystem::exists on
// the same candidates' host paths, without the registry read and the Windows path rules.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/emulated_app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPathLimit = 32767;
constexpr int kRounds = 51;

double thread_cpu_ms() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Medians of the wall time and of this thread's CPU time (which other processes on a busy
// machine do not inflate).
struct Times {
  double wall_ms;
  double cpu_ms;
};

template <typename Body>
Times median_times(Body body) {
  std::vector<double> wall, cpu;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    body();
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return {median(wall), median(cpu)};
}

std::string entry(int i, EmulatedApp& env) {
  switch (i % 4) {
    case 0:
    case 1: {
      env.make_folder("C:\\Tools\\Vendor\\Tool " + std::to_string(i) + "\\Bin");
      return "c:\\TOOLS\\VENDOR\\tool " + std::to_string(i) + "\\bin";
    }
    case 2:
      return "C:\\Program Files\\Missing Tool " + std::to_string(i) + "\\bin";
    default:
      return i % 8 == 3 ? "%APPLICATION_HOME_" + std::to_string(i) + "%\\bin"
                        : "\"C:\\Program Files\\Quoted " + std::to_string(i) + "\"";
  }
}

}  // namespace

int main() {
  EmulatedApp env;
  env.set_machine_path("");
  std::string path;
  std::vector<std::string> entries;
  for (int i = 0; path.size() < kPathLimit; ++i) {
    std::string next = entry(i, env);
    if (path.size() + 1 + next.size() > kPathLimit) {
      next = "C:\\Pad" + std::string(kPathLimit - path.size() - 1 - 6, 'x');
    }
    if (!path.empty()) path += ';';
    path += next;
    entries.push_back(next);
  }
  env.set_user_path(path);
  Trovane& app = env.start();
  // PATH folders have usually been there for a while: let the new ones settle.
  std::this_thread::sleep_for(std::chrono::seconds(3));

  std::vector<std::filesystem::path> host_candidates;
  for (const auto& e : entries) {
    try {
      host_candidates.push_back(env.windows.host_path(e + "\\ffmpeg.exe"));
    } catch (const std::exception&) {
      // A name that Windows refuses is no candidate on the host either.
    }
  }

  int found = 0;
  const Times search = median_times([&] { found += app._check_ffmpeg_in_path().has_value(); });
  const Times host = median_times([&] {
    for (const auto& p : host_candidates) found += std::filesystem::exists(p);
  });
  std::printf(
      "PATH search, user PATH of %zu characters in %zu entries, no FFmpeg (goal: median < 20 ms)\n"
      "  emulated Windows: median %.2f ms wall, %.2f ms CPU\n"
      "  host exists() on the same candidates: median %.2f ms wall, %.2f ms CPU (x%.1f CPU)\n",
      path.size(), entries.size(), search.wall_ms, search.cpu_ms, host.wall_ms, host.cpu_ms,
      search.cpu_ms / host.cpu_ms);
  return found != 0;
}
