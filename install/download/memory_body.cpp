#include "install/download/memory_body.h"

#include "install/download/content_length.h"

namespace install {

void MemoryBody::on_headers(const ResponseHeaders& head) {
  if (!head.content_length) return;
  // A length that is no number is left to the transfer, which ends at the body's real end.
  const auto announced = parse_content_length(*head.content_length);
  if (announced && *announced > limit_) refuse();
}

void MemoryBody::on_body(const char* data, std::size_t size) {
  if (size > limit_ - bytes_.size()) refuse();
  bytes_.append(data, size);
}

void MemoryBody::refuse() {
  too_large_ = true;
  throw DownloadFailure(FailureKind::other,
                        "the body is larger than " + std::to_string(limit_) + " bytes");
}

}  // namespace install
