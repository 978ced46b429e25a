// A response body kept in memory, for small files fetched beside the archive. A body larger than
// its limit is refused as soon as that is known: from the announced length, or from the bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "install/download/https_get.h"

namespace install {

class MemoryBody : public ResponseSink {
 public:
  explicit MemoryBody(std::size_t limit) : limit_(limit) {}

  void on_headers(const ResponseHeaders& head) override;
  void on_body(const char* data, std::size_t size) override;

  const std::string& bytes() const { return bytes_; }
  // The transfer was stopped because the body is larger than the limit.
  bool too_large() const { return too_large_; }

 private:
  [[noreturn]] void refuse();

  std::size_t limit_;
  std::string bytes_;
  bool too_large_ = false;
};

}  // namespace install
