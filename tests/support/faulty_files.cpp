/*
 * Puts a hook in front of another file system's operations. check() runs before the forwarded
 * call, so a hook that throws leaves the inner file system untouched by that operation; otherwise
 * arguments and results pass through unchanged. Files from create_file are wrapped as well, so
 * their writes and flushes reach the same hook. fail_on builds a hook that fails one operation on
 * one path.
 */
#include "tests/support/faulty_files.h"

#include "platform/winpath.h"

std::uint64_t FaultyFiles::file_size(const std::string& p) {
  check("file_size", p);
  return inner_.file_size(p);
}
std::vector<platform::DirEntry> FaultyFiles::list(const std::string& p) {
  check("list", p);
  return inner_.list(p);
}
void FaultyFiles::create_directories(const std::string& p) {
  check("create_directories", p);
  inner_.create_directories(p);
}
void FaultyFiles::remove_file(const std::string& p) {
  check("remove_file", p);
  inner_.remove_file(p);
}
void FaultyFiles::remove_tree(const std::string& p) {
  check("remove_tree", p);
  inner_.remove_tree(p);
}
void FaultyFiles::move(const std::string& from, const std::string& to) {
  check("move", from);
  inner_.move(from, to);
}
void FaultyFiles::copy_file(const std::string& from, const std::string& to) {
  // Checked on the target, as copy_tree is, while move is checked on its source.
  check("copy_file", to);
  inner_.copy_file(from, to);
}
void FaultyFiles::copy_tree(const std::string& from, const std::string& to) {
  check("copy_tree", to);
  inner_.copy_tree(from, to);
}
namespace {

// Lets the hook see each write and flush, as "write" and "flush" on the file's path.
class FaultyOutput : public platform::OutputFile {
 public:
  FaultyOutput(std::unique_ptr<platform::OutputFile> inner,
               std::function<void(const std::string&)> before)
      : inner_(std::move(inner)), before_(std::move(before)) {}
  void write(const void* data, std::size_t size) override {
    before_("write");
    inner_->write(data, size);
  }
  void flush() override {
    before_("flush");
    inner_->flush();
  }
  // Closing is not reported to the hook.
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<platform::OutputFile> inner_;
  std::function<void(const std::string&)> before_;
};

}  // namespace

std::unique_ptr<platform::OutputFile> FaultyFiles::create_file(const std::string& p) {
  check("create_file", p);
  // The file keeps a pointer to this object, which must outlive it. `before` is looked up at each
  // write, so a hook set after the file was opened still applies to it.
  return std::make_unique<FaultyOutput>(
      inner_.create_file(p), [this, p](const std::string& operation) { check(operation, p); });
}
std::unique_ptr<platform::InputFile> FaultyFiles::open_read(const std::string& p) {
  check("open_read", p);
  return inner_.open_read(p);
}

std::function<void(const std::string&, const std::string&)> fail_on(const std::string& operation,
                                                                    const std::string& path,
                                                                    platform::ErrorKind kind,
                                                                    const std::string& message) {
  // Captures copies, since the hook outlives the arguments. The operation must match exactly, the
  // path in any case.
  return [=](const std::string& op, const std::string& p) {
    if (op == operation && platform::winpath::equals_ignore_case(p, path)) {
      throw platform::Error(kind, message);
    }
  };
}
