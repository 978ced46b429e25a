#include "install/download/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/trovane.h"
#include "install/download/content_length.h"
#include "install/download/download_failure.h"

namespace install {

void ArchiveWriter::on_headers(const ResponseHeaders& head) {
  std::uint64_t total_size = 0;
  if (head.content_length) {
    const auto parsed = parse_content_length(*head.content_length);
    if (!parsed) {
      throw DownloadFailure(Fault{FailureStage::content_length},
                            "invalid content-length header: '" + *head.content_length + "'");
    }
    total_size = *parsed;
  }
  total_size_ = total_size;
  progress_.emplace(total_size);
  sha256_ = std::make_unique<BackgroundSha256>();
  file_ = app_.system().files.create_file(path_);
}

void ArchiveWriter::on_body(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t take = std::min(size, kChunkSize - filled_);
    std::memcpy(buffer_.data() + filled_, data, take);
    filled_ += take;
    data += take;
    size -= take;
    if (filled_ == kChunkSize) write_piece();
  }
}

void ArchiveWriter::write_block(const char* data, std::size_t size) {
  if (filled_ > 0) write_piece();
  if (!file_) throw std::logic_error("body bytes arrived before the archive file was made");
  file_->write(data, size);
  sha256_->update(data, size);
  written_ += size;
}

void ArchiveWriter::log(const std::string& line) {
  app_._log(line);
}

void ArchiveWriter::restart() {
  close_file();
  filled_ = 0;
  written_ = 0;
  total_size_ = 0;
  counting_ = true;
  progress_.reset();
  sha256_.reset();
}

void ArchiveWriter::finish() {
  if (!file_) throw std::logic_error("the response ended before the archive file was made");
  if (filled_ > 0) write_piece();
  if (file_) file_->close();
  file_.reset();
}

void ArchiveWriter::discard() {
  close_file();
  try {
    if (app_.system().files.exists(path_)) app_.system().files.remove_file(path_);
  } catch (const std::exception&) {
  }
}

void ArchiveWriter::write_piece() {
  if (!file_) throw std::logic_error("body bytes arrived before the archive file was made");
  file_->write(buffer_.data(), filled_);
  sha256_->update(buffer_.data(), filled_);
  written_ += filled_;
  const auto line = progress_->after_piece(filled_);
  filled_ = 0;
  if (line && counting_) app_._log(*line);
}

}  // namespace install
