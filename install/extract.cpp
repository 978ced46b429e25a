#include "install/extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

#if !defined(_WIN32)
#include <locale.h>
#endif

#include "install/central_directory.h"
#include "install/central_order_view.h"
#include "install/member_path.h"
#include "platform/winpath.h"

namespace install {
namespace {

namespace winpath = platform::winpath;

constexpr std::size_t kReadBlock = 256 * 1024;

// The compression methods that a member may use: stored, deflate, bzip2, LZMA.
bool is_supported_method(std::uint16_t method) {
  return method == 0 || method == 8 || method == 12 || method == 14;
}

#if !defined(_WIN32)
// libarchive converts UTF-8 names to the character type of the calling thread and reports a
// name it cannot convert as a warning; under the "C" locale that is every non-ASCII name. The
// names written come from the central directory, but the warning would still fail the member,
// so the extraction runs under a UTF-8 character type.
class Utf8CharacterType {
 public:
  Utf8CharacterType() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8CharacterType() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8CharacterType(const Utf8CharacterType&) = delete;
  Utf8CharacterType& operator=(const Utf8CharacterType&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = nullptr;
};
#else
// On Windows libarchive converts names through wide strings; nothing to set.
struct Utf8CharacterType {
  Utf8CharacterType() {}  // user-provided: a guard variable is not "unused"
};
#endif

// libarchive reads the archive through the view, so the platform's files serve both systems.
struct Source {
  explicit Source(CentralOrderView& v) : view(v) {}
  CentralOrderView& view;
  std::uint64_t position = 0;
  std::string buffer = std::string(kReadBlock, '\0');
  std::string failure;  // a read failure's own text, for the report
};

la_ssize_t read_callback(struct archive* a, void* data, const void** block) {
  auto& source = *static_cast<Source*>(data);
  try {
    const std::size_t got = source.view.read_at(source.position, source.buffer.data(), kReadBlock);
    source.position += got;
    *block = source.buffer.data();
    return static_cast<la_ssize_t>(got);
  } catch (const std::exception& e) {
    source.failure = e.what();
    archive_set_error(a, EIO, "%s", e.what());
    return -1;
  }
}

la_int64_t seek_callback(struct archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<Source*>(data);
  const auto size = static_cast<la_int64_t>(source.view.size());
  la_int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<la_int64_t>(source.position);
  if (whence == SEEK_END) target += size;
  if (target < 0) return ARCHIVE_FATAL;
  source.position = static_cast<std::uint64_t>(target);
  return target;
}

la_int64_t skip_callback(struct archive* a, void* data, la_int64_t request) {
  auto& source = *static_cast<Source*>(data);
  const la_int64_t before = static_cast<la_int64_t>(source.position);
  const la_int64_t after = seek_callback(a, data, request, SEEK_CUR);
  return after < 0 ? 0 : after - before;
}

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;

// libarchive's text for the last failure of `a`.
std::string archive_message(struct archive* a, const Source& source) {
  if (!source.failure.empty()) return source.failure;
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

class Extractor {
 public:
  Extractor(platform::FileSystem& files, const std::string& archive_path,
            const std::string& work_folder)
      : files_(files), archive_path_(archive_path), work_folder_(work_folder) {}

  void run() {
    Utf8CharacterType utf8;
    const auto file = files_.open_read(archive_path_);
    const CentralDirectory directory = read_central_directory(*file);
    CentralOrderView view(*file, directory);
    Source source(view);

    ArchivePtr a(archive_read_new());
    if (!a) throw std::runtime_error("cannot start the archive reader");
    archive_read_support_format_zip_seekable(a.get());
    archive_read_set_read_callback(a.get(), read_callback);
    archive_read_set_seek_callback(a.get(), seek_callback);
    archive_read_set_skip_callback(a.get(), skip_callback);
    archive_read_set_callback_data(a.get(), &source);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_message(a.get(), source));
    }

    for (const CentralEntry& member : directory.entries) extract_member(a.get(), source, member);

    struct archive_entry* entry = nullptr;
    if (archive_read_next_header(a.get(), &entry) != ARCHIVE_EOF) {
      throw std::runtime_error("the archive holds more members than its central directory lists");
    }
  }

 private:
  [[noreturn]] static void fail(const CentralEntry& member, const std::string& reason) {
    throw std::runtime_error(member.name + ": " + reason);
  }

  void extract_member(struct archive* a, const Source& source, const CentralEntry& member) {
    struct archive_entry* entry = nullptr;
    const int header = archive_read_next_header(a, &entry);
    if (header == ARCHIVE_EOF) fail(member, "the archive ends before this member");
    if (header != ARCHIVE_OK) fail(member, archive_message(a, source));
    if (member.encrypted()) fail(member, "encrypted members are not supported");
    if (!is_supported_method(member.method)) {
      fail(member, "unsupported compression method " + std::to_string(member.method));
    }

    const std::string path = member_path(work_folder_, member.name);
    if (is_folder_member(member.name)) {
      files_.create_directories(path);
      // A folder's data (normally none) is still read, so that its checks apply too.
      copy_data(a, source, member, nullptr);
      return;
    }
    if (path == work_folder_) fail(member, "the name leaves no file name");
    if (winpath::equals_ignore_case(path, archive_path_)) {
      fail(member, "the member would replace the archive being extracted");
    }
    files_.create_directories(winpath::folder_of(path));
    const auto out = files_.create_file(path);
    if (archive_entry_filetype(entry) == AE_IFLNK) {
      // Only a link announced by a local extra field gets here: libarchive then has its
      // target as the member's data. It is written as the file's content, never as a link.
      const char* target = archive_entry_symlink(entry);
      if (target) out->write(target, std::char_traits<char>::length(target));
    } else {
      copy_data(a, source, member, out.get());
    }
    out->close();
  }

  // Streams the member's data to `out` (or nowhere). libarchive reports a CRC-32 mismatch as a
  // mere warning with the last block: every result short of ARCHIVE_OK fails the member.
  static void copy_data(struct archive* a, const Source& source, const CentralEntry& member,
                        platform::OutputFile* out) {
    for (;;) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      const int result = archive_read_data_block(a, &block, &size, &offset);
      if (result == ARCHIVE_EOF) return;
      if (result != ARCHIVE_OK) fail(member, archive_message(a, source));
      if (out && size > 0) out->write(block, size);
    }
  }

  platform::FileSystem& files_;
  const std::string& archive_path_;
  const std::string& work_folder_;
};

}  // namespace

void extract_archive(platform::FileSystem& files, const std::string& archive_path,
                     const std::string& work_folder) {
  Extractor(files, archive_path, work_folder).run();
}

}  // namespace install
