// The download step of the install: the archive fetched over verified HTTPS into the work
// folder, with progress lines, each failure reported by its kind and a partial file deleted.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/trovane.h"
#include "install/background_sha256.h"
#include "install/content_length.h"
#include "install/download_failure.h"
#include "install/download_progress.h"
#include "install/https_get.h"
#include "install/tls_context.h"

namespace {

using install::DownloadFailure;
using install::FailureStage;
using install::Fault;

constexpr std::size_t kChunkSize = 8192;

// Writes the body to the archive file in pieces of kChunkSize bytes (the last one shorter) and
// logs the progress after each piece. The file is created only once the headers are in. Each
// piece is hashed as it is written, so that the digest is of the file's very bytes, on a thread
// of its own, so that the transfer does not wait for it.
class ArchiveWriter : public install::ResponseSink {
 public:
  ArchiveWriter(Trovane& app, std::string path) : app_(app), path_(std::move(path)) {}

  void on_headers(const std::optional<std::string>& content_length) override {
    std::uint64_t total_size = 0;
    if (content_length) {
      const auto parsed = install::parse_content_length(*content_length);
      if (!parsed) {
        throw DownloadFailure(Fault{FailureStage::content_length},
                              "invalid content-length header: '" + *content_length + "'");
      }
      total_size = *parsed;
    }
    total_size_ = total_size;
    progress_.emplace(total_size);
    file_ = app_.system().files.create_file(path_);
  }

  void on_body(const char* data, std::size_t size) override {
    while (size > 0) {
      const std::size_t take = std::min(size, kChunkSize - filled_);
      std::memcpy(buffer_.data() + filled_, data, take);
      filled_ += take;
      data += take;
      size -= take;
      if (filled_ == kChunkSize) write_piece();
    }
  }

  // After the last byte: writes the last piece and closes the file.
  void finish() {
    if (!file_) throw std::logic_error("the response ended before the archive file was made");
    if (filled_ > 0) write_piece();
    if (file_) file_->close();
    file_.reset();
  }

  // After a failure; a failure to close is of no interest then.
  void close_file() { file_.reset(); }

  // After a failure: closes the file, then deletes whatever stands at the path; a file that
  // cannot be deleted stays, as the failure has been reported already.
  void discard() {
    close_file();
    try {
      if (app_.system().files.exists(path_)) app_.system().files.remove_file(path_);
    } catch (const std::exception&) {
    }
  }

  std::uint64_t received() const { return progress_ ? progress_->downloaded() + filled_ : 0; }
  std::uint64_t total_size() const { return total_size_; }
  // After finish(): the SHA-256 of the whole file.
  std::string sha256() { return sha256_.hex_digest(); }

 private:
  void write_piece() {
    if (!file_) throw std::logic_error("body bytes arrived before the archive file was made");
    file_->write(buffer_.data(), filled_);
    sha256_.update(buffer_.data(), filled_);
    const auto line = progress_->after_piece(filled_);
    filled_ = 0;
    if (line) app_._log(*line);
  }

  Trovane& app_;
  std::string path_;
  std::unique_ptr<platform::OutputFile> file_;
  std::array<char, kChunkSize> buffer_;
  std::size_t filled_ = 0;
  std::uint64_t total_size_ = 0;
  std::optional<install::DownloadProgress> progress_;
  install::BackgroundSha256 sha256_;
};

// Fetches the archive into `archive`; gives the failure, if any. The file is closed before the
// response (the request object) goes.
std::optional<DownloadFailure> fetch(Trovane& app, ArchiveWriter& archive) {
  const std::unique_ptr<TlsContext> trust = app._create_tls_context();
  if (!trust) {
    return DownloadFailure(Fault{FailureStage::trust, false, true},
                           "no trusted certificates were found (no CA bundle, no default trust "
                           "and no usable system certificate store)");
  }
  install::HttpsGet request(app.settings().download_url, *trust, app.settings().download_timeout);
  std::optional<DownloadFailure> failure = request.run(archive);
  // A body cut short of its announced length is no archive, whatever the server claimed.
  if ((!failure || request.ended_early()) && archive.received() < archive.total_size()) {
    failure =
        DownloadFailure(Fault{FailureStage::short_body},
                        "the transfer ended after " + std::to_string(archive.received()) +
                            " of the " + std::to_string(archive.total_size()) + " bytes announced");
  }
  if (!failure) {
    try {
      archive.finish();
    } catch (const std::exception& e) {
      failure = DownloadFailure(Fault{FailureStage::archive_file}, e.what());
    }
  }
  if (failure) archive.close_file();
  return failure;
}

}  // namespace

bool Trovane::_download_ffmpeg(const std::string& zip_path, std::string* sha256) {
  _log("[*] Downloading FFmpeg... (may take several minutes)");
  ArchiveWriter archive(*this, zip_path);
  std::optional<DownloadFailure> failure;
  try {
    failure = fetch(*this, archive);
  } catch (const DownloadFailure& e) {
    failure = e;
  }
  if (failure) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(settings().download_timeout).count();
    _log(install::failure_line(failure->kind(), failure->what(), static_cast<int>(seconds)));
    archive.discard();
    return false;
  }
  if (sha256) *sha256 = archive.sha256();
  _log("[OK] Download complete");
  return true;
}
