// libFuzzer target: whatever bytes an archive holds, reading its central directory either fails
// with a message or gives members that each lie, local header through data, before the central
// directory and apart from every other member. Built with clang (-fsanitize=fuzzer,address) and
// run for a fixed time by the tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "install/archive/central_directory.h"
#include "platform/error.h"

namespace {

// The fuzzer's bytes as an archive file.
class MemoryFile : public platform::InputFile {
 public:
  explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(void* data, std::size_t size) override {
    if (position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - position_);
    std::memcpy(data, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::uint64_t seek(std::uint64_t offset) override { return position_ = offset; }
  std::uint64_t size() override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::uint64_t position_ = 0;
};

[[noreturn]] void fail(const char* why, std::size_t member) {
  std::fprintf(stderr, "central directory accepted (%s), member %zu\n", why, member + 1);
  std::abort();
}

std::uint64_t le(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MemoryFile file(bytes);
  install::CentralDirectory directory;
  try {
    directory = install::read_central_directory(file);
  } catch (const platform::Error& e) {
    if (std::string_view(e.what()).empty()) fail("a failure without a message", 0);
    return 0;
  }
  if (directory.offset > size || directory.size > size - directory.offset) {
    fail("the directory lies outside the file", 0);
  }
  // Each member's stretch, measured here from its local header, ends before the directory and
  // before the next member starts.
  struct Stretch {
    std::uint64_t start, end;
    std::size_t member;
  };
  std::vector<Stretch> stretches;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const install::CentralEntry& e = directory.entries[i];
    if (e.local_offset > directory.offset || directory.offset - e.local_offset < 30) {
      fail("a local header outside the member data", i);
    }
    if (bytes.substr(e.local_offset, 4) != "PK\x03\x04") fail("no local header signature", i);
    const std::uint64_t data =
        e.local_offset + 30 + le(bytes, e.local_offset + 26, 2) + le(bytes, e.local_offset + 28, 2);
    if (data > directory.offset || e.compressed_size > directory.offset - data) {
      fail("data past the member data", i);
    }
    stretches.push_back({e.local_offset, data + e.compressed_size, i});
  }
  std::sort(stretches.begin(), stretches.end(),
            [](const Stretch& a, const Stretch& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < stretches.size(); ++i) {
    if (stretches[i].start < stretches[i - 1].end) fail("overlapping members", stretches[i].member);
  }
  return 0;
}
