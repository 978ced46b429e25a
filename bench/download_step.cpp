// Benchmark of the download step: the tool's _download_ffmpeg against `curl -s -o` of the same
// URL with the same CA, both as fresh processes, from nginx on 127.0.0.1. Prints each round and
// the median wall-time ratio for a 200 MB file, then the tool's peak resident memory for a 50 MB
// and a 500 MB file (the body is streamed, so it must not grow with the file).
//
//   bench_download_step [ROUNDS]                 (needs nginx and curl on PATH)
//   bench_download_step fetch URL CA_FILE DIR    (one run of the tool, used by the above:
//                                                 prints "seconds peak_kb")
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/trovane.h"
#include "bench/bench_tools.h"
#include "bench/nginx_server.h"
#include "platform/emulated/emulated_windows.h"
#include "platform/winpath.h"
#include "tests/support/fake_window.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMB = 1048576;

// One download by the tool on a fresh emulated Windows in `dir`.
int fetch_once(const std::string& url, const fs::path& ca_file, const fs::path& dir) {
  platform::emulated::EmulatedWindows windows(dir / "windows");
  FakeWindow window;
  RecordingConsole console;
  const platform::System machine = windows.system();
  Trovane::Settings settings;
  settings.download_url = url;
  settings.ca_bundle = ca_file;
  Trovane app(window,
              {machine.registry, machine.broadcast, machine.stores, machine.processes,
               machine.files, machine.network, console, machine.account},
              settings);
  const std::string work = platform::winpath::join(machine.files.temp_folder(), "trovane");
  machine.files.create_directories(work);
  const auto start = std::chrono::steady_clock::now();
  if (!app._download_ffmpeg(platform::winpath::join(work, "ffmpeg.zip"))) {
    for (const auto& line : window.log) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  print_tool_run(seconds_since(start));
  return 0;
}

// Bytes that do not compress, so that nothing on the way can shrink them.
void make_file(const fs::path& file, std::uint64_t size) {
  std::ofstream out(file, std::ios::binary);
  std::vector<char> block(kMB);
  std::uint32_t state = 2463534242u;
  for (std::uint64_t done = 0; done < size; done += block.size()) {
    for (auto& c : block) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      c = static_cast<char>(state);
    }
    out.write(block.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(kMB, size - done)));
  }
}

// One download by the tool in a child process, timed as a whole process like curl.
ToolRun fetch_in_child(const char* self, const std::string& url, const fs::path& ca,
                       const fs::path& dir) {
  fs::create_directories(dir);
  const auto start = std::chrono::steady_clock::now();
  ToolRun run = run_tool("'" + std::string(self) + "' fetch '" + url + "' '" + ca.string() + "' '" +
                         dir.string() + "'");
  run.seconds = seconds_since(start);
  fs::remove_all(dir);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "fetch") return fetch_once(argv[2], argv[3], argv[4]);

  const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  TempDir scratch("trovane-bench-download");
  const fs::path www = scratch.path() / "www";
  fs::create_directories(www);
  for (std::uint64_t mb : {50, 200, 500}) make_file(www / (std::to_string(mb) + ".bin"), mb * kMB);
  NginxServer nginx(www);

  const std::string url = nginx.url("/200.bin");
  const fs::path curl_out = scratch.path() / "curl.bin";
  Rounds rounds_200("curl -s -o");
  for (int round = 1; round <= rounds; ++round) {
    const ToolRun tool = fetch_in_child(argv[0], url, nginx.ca_file(), scratch.path() / "tool");
    const auto start = std::chrono::steady_clock::now();
    run_command("curl -s -o '" + curl_out.string() + "' --cacert '" + nginx.ca_file().string() +
                "' " + url);
    rounds_200.add(tool, seconds_since(start));
    fs::remove(curl_out);
  }
  std::printf("200 MB:\n");
  rounds_200.print_summary(1.05, 40);

  for (std::uint64_t mb : {50, 500}) {
    const ToolRun tool = fetch_in_child(argv[0], nginx.url("/" + std::to_string(mb) + ".bin"),
                                        nginx.ca_file(), scratch.path() / "tool");
    std::printf("%llu MB: tool %.3f s, peak resident memory %.1f MB (goal < 40 MB)\n",
                static_cast<unsigned long long>(mb), tool.seconds, tool.peak_kb / 1024.0);
  }
  return 0;
}
