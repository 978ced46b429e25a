// Benchmark of the archive step: the tool's _unpack_ffmpeg (check, extraction, placement) on an
// FFmpeg-shaped archive, against `bsdtar -xf` followed by `cp -a` of the extracted folder into a
// target, in the same run and on the same disk. Prints each round, the median ratio and the
// tool's peak resident memory.
//
//   bench_archive_unpack [ROUNDS] [ARCHIVE]   (ARCHIVE is made once and kept if given)
//   bench_archive_unpack unpack ARCHIVE DIR   (one run of the tool, used by the above)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/trovane.h"
#include "platform/emulated/emulated_windows.h"
#include "platform/winpath.h"
#include "tests/support/fake_window.h"
#include "tests/support/recording_console.h"
#include "tests/support/zip_writer.h"

namespace fs = std::filesystem;

namespace {

// The single top folder of the made archive. The baseline copies extracted/kTop, so an ARCHIVE
// given on the command line needs this same folder name, or its cp fails and the round throws.
constexpr const char* kTop = "ffmpeg-n8.1-latest-win64-gpl-shared-8.1";
constexpr std::uint64_t kMB = 1048576;

// Bytes that look like a build's files: machine-code-like stretches drawn from a small
// vocabulary (they compress), tables of noise (they do not), and runs of padding.
class SampleData {
 public:
  // The generator behind next() would stay at 0 forever once it held 0; the + 1 makes seed 0 start
  // from 1 instead. The multiplication, which wraps at 32 bits, sets neighbouring seeds far apart.
  SampleData(std::uint64_t size, std::uint32_t seed, unsigned noise_percent)
      : left_(size), state_(seed * 2654435761u + 1), noise_percent_(noise_percent) {
    for (auto& word : vocabulary_) word = next();
  }
  // Fills `out` with at most `size` bytes and gives the count, which is 0 once the promised size
  // has been handed out. A run cut short by the end of the buffer goes on in the next call, as
  // run_ and kind_ are kept.
  std::size_t operator()(char* out, std::size_t size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    for (std::size_t i = 0; i < n;) {
      if (run_ == 0) {
        const std::uint32_t pick = next() % 100;
        // One draw picks the kind of a whole run. With 62 percent noise, 0 to 61 gives noise, 62
        // to 96 words from the vocabulary and 97 to 99 zero padding.
        kind_ = pick < noise_percent_ ? 0 : pick < 97 ? 1 : 2;
        // A run is 64 to 4159 bytes long.
        run_ = 64 + next() % 4096;
      }
      const std::size_t take = std::min(run_, n - i);
      for (std::size_t k = 0; k < take; k += 4) {
        std::uint32_t word = kind_ == 0 ? next() : kind_ == 1 ? vocabulary_[next() % 256] : 0;
        // Lowest byte first. The second condition cuts the last word of a stretch that is no
        // multiple of 4: with 6 bytes to take, the second word gives only 2, and its rest is
        // dropped.
        for (std::size_t b = 0; b < 4 && k + b < take; ++b) out[i + k + b] = char(word >> 8 * b);
      }
      i += take;
      run_ -= take;
    }
    left_ -= n;
    return n;
  }

 private:
  std::uint32_t next() {
    // A 32-bit xorshift step: the same seed gives the same sequence on every run, and a state
    // other than 0 never becomes 0.
    state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
    return state_;
  }
  std::uint64_t left_;
  std::uint32_t state_;
  unsigned noise_percent_;
  std::uint32_t vocabulary_[256];
  std::size_t run_ = 0;
  int kind_ = 0;
};

// Text such as headers and manuals: words from a small list, in lines.
std::string sample_text(std::size_t size, std::uint32_t seed) {
  static const char* words[] = {"int",     "const",   "AVCodecContext",
                                "*avctx,", "uint8_t", "void",
                                "av_",     "frame",   "packet",
                                "return",  "/**",     "*/",
                                "#define", "struct",  "{",
                                "}",       "the",     "of",
                                "stream",  "buffer"};
  std::string text;
  std::uint32_t state = seed | 1;
  while (text.size() < size) {
    state = state * 1664525u + 1013904223u;
    // The index comes from the upper bits because the low bits of such a generator repeat after a
    // short cycle. The 20 is the length of `words` and must change with it.
    text += words[(state >> 16) % 20];
    text += (state >> 8) % 9 == 0 ? '\n' : ' ';
  }
  // The loop stops at or past the size, often in the middle of a word; the cut makes the length
  // exact.
  text.resize(size);
  return text;
}

// Seeds count up from 1 in a fixed order, so each run makes the same contents. The binaries add up
// to 149 MB before compression and outweigh the rest; the hundreds of small headers and pages add
// the cost of creating many files.
void make_archive(const fs::path& path) {
  zipfix::ZipWriter zip(path);
  const std::string top = std::string(kTop) + "/";
  zip.add_folder(top);
  for (const char* folder : {"bin/", "include/", "lib/", "doc/"}) zip.add_folder(top + folder);
  struct Binary {
    const char* name;
    std::uint64_t mb;
  } binaries[] = {{"avcodec-62.dll", 60},  {"avfilter-11.dll", 42}, {"avformat-62.dll", 24},
                  {"avdevice-62.dll", 6},  {"avutil-60.dll", 4},    {"swscale-9.dll", 3},
                  {"swresample-6.dll", 1}, {"postproc-59.dll", 1},  {"ffmpeg.exe", 2},
                  {"ffprobe.exe", 2},      {"ffplay.exe", 3},       {"libwinpthread-1.dll", 1}};
  std::uint32_t seed = 1;
  for (const auto& b : binaries) {
    zip.add_file_from(top + "bin/" + b.name, SampleData(b.mb * kMB, seed++, 62));
  }
  const char* libraries[] = {"avcodec", "avdevice", "avfilter",   "avformat",
                             "avutil",  "postproc", "swresample", "swscale"};
  for (const char* library : libraries) {
    zip.add_file_from(top + "lib/" + library + ".lib", SampleData(300'000, seed++, 30));
    zip.add_file_from(top + "lib/lib" + library + ".dll.a", SampleData(900'000, seed++, 30));
    zip.add_file(top + "lib/pkgconfig/lib" + library + ".pc", sample_text(400, seed++));
    for (int h = 0; h < 40; ++h) {
      // Between 2,000 and 61,999 bytes, spread by the seed. The first header has seed 16: 16 *
      // 7919 = 126,704, which leaves 6,704 after division by 60,000, so it is 8,704 bytes long.
      zip.add_file(top + "include/lib" + library + "/header" + std::to_string(h) + ".h",
                   sample_text(2'000 + (seed * 7919) % 60'000, seed));
      // Counted up in a statement of its own because the call above reads the seed twice, and the
      // order in which arguments are evaluated is not fixed.
      ++seed;
    }
  }
  for (int d = 0; d < 40; ++d) {
    zip.add_file(top + "doc/page" + std::to_string(d) + ".html",
                 sample_text(20'000 + (seed * 104729) % 200'000, seed));
    ++seed;
  }
  zip.add_file(top + "LICENSE.txt", sample_text(35'000, seed));
  zip.finish();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of the tool on a fresh emulated Windows in `dir`: prints "seconds peak_kb".
int unpack_once(const fs::path& archive, const fs::path& dir) {
  platform::emulated::EmulatedWindows windows(dir / "windows");
  FakeWindow window;
  RecordingConsole console;
  const platform::System machine = windows.system();
  // The emulated machine with its console replaced by the recording one, so that warnings do not
  // mix with the figures on standard output, which the parent process parses.
  Trovane app(window, {machine.registry, machine.broadcast, machine.stores, machine.processes,
                       machine.files, machine.network, console});
  const std::string work = platform::winpath::join(machine.files.temp_folder(), "trovane");
  const std::string zip = platform::winpath::join(work, "ffmpeg.zip");
  machine.files.create_directories(work);
  // A hard link puts the archive in place without copying it, and deleting the work folder leaves
  // the original's data alone. It requires the archive and `dir` to be on the same file system;
  // otherwise this throws.
  fs::create_hard_link(archive, windows.host_path(zip));

  // The clock starts after the application is built, so its start-up work, such as writing the
  // icon, is not counted.
  const auto start = std::chrono::steady_clock::now();
  const bool placed = app._unpack_ffmpeg(work, zip, "C:\\ffmpeg");
  const double elapsed = seconds_since(start);
  if (!placed) {
    // The log goes to standard error, and the exit code 1 makes run() throw in the parent, which
    // ends the benchmark.
    for (const auto& line : window.log) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  rusage usage{};
  // The peak covers the whole life of the process. That is why each round runs the tool in a
  // child: making the archive in the parent cannot raise the figure.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %ld\n", elapsed, usage.ru_maxrss);
  return 0;
}

// Runs a command line, giving its output; fails loudly.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + output);
  return output;
}

// Takes a copy, so sorting leaves the caller's rounds in order. Needs at least one value. For 3,
// 1, 2, 10 it gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The child's side of a round, entered when the loop below starts this same program again.
  if (argc == 4 && std::string(argv[1]) == "unpack") return unpack_once(argv[2], argv[3]);

  const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/trovane-bench-XXXXXX";
  const fs::path scratch = mkdtemp(pattern);
  const fs::path archive = argc > 2 ? fs::path(argv[2]) : scratch / "ffmpeg.zip";
  if (!fs::exists(archive)) {
    const auto start = std::chrono::steady_clock::now();
    make_archive(archive);
    std::printf("made %s: %.1f MB in %.1f s\n", archive.c_str(),
                double(fs::file_size(archive)) / kMB, seconds_since(start));
  }
  std::printf("archive: %.1f MB, %s\n", double(fs::file_size(archive)) / kMB,
              run("bsdtar -tf '" + archive.string() + "' | wc -l").c_str());

  std::vector<double> tool, baseline, ratios;
  long peak_kb = 0;
  for (int round = 1; round <= rounds; ++round) {
    const fs::path tool_dir = scratch / "tool";
    fs::create_directories(tool_dir);
    double tool_seconds = 0;
    long kb = 0;
    std::sscanf(run("'" + std::string(argv[0]) + "' unpack '" + archive.string() + "' '" +
                    tool_dir.string() + "'")
                    .c_str(),
                "%lf %ld", &tool_seconds, &kb);
    // Deleted outside both clocks, before the baseline writes its own files.
    fs::remove_all(tool_dir);

    const fs::path base_dir = scratch / "baseline";
    fs::create_directories(base_dir / "extracted");
    // This clock also covers starting the shell, whereas the tool times itself inside its process.
    const auto start = std::chrono::steady_clock::now();
    // The target does not exist yet, so cp makes it the copy of the top folder instead of placing
    // that folder inside it.
    run("bsdtar -xf '" + archive.string() + "' -C '" + (base_dir / "extracted").string() +
        "' && cp -a '" + (base_dir / "extracted" / kTop).string() + "' '" +
        (base_dir / "target").string() + "'");
    const double base_seconds = seconds_since(start);
    fs::remove_all(base_dir);

    tool.push_back(tool_seconds);
    baseline.push_back(base_seconds);
    ratios.push_back(tool_seconds / base_seconds);
    peak_kb = std::max(peak_kb, kb);
    std::printf("round %d: tool %.3f s (peak %.1f MB), bsdtar + cp -a %.3f s, ratio %.3f\n", round,
                tool_seconds, kb / 1024.0, base_seconds, tool_seconds / base_seconds);
  }
  // The ratio is the median of the rounds' ratios, not the ratio of the two medians. Tool times 2,
  // 4, 3 against 2, 2, 4 give the ratios 1, 2 and 0.75, so 1, while the medians 3 and 2 would give
  // 1.5.
  std::printf("median: tool %.3f s, bsdtar + cp -a %.3f s, ratio %.3f (target <= 1.1)\n",
              median(tool), median(baseline), median(ratios));
  std::printf("peak resident memory of the tool: %.1f MB (target < 64 MB)\n", peak_kb / 1024.0);
  if (argc <= 2) fs::remove_all(scratch);
  return 0;
}
