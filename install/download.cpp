// Placeholder until the download lands.
#include "app/trovane.h"

class TlsContext {};

bool Trovane::_download_ffmpeg(const std::string&) {
  return false;
}
std::unique_ptr<TlsContext> Trovane::_create_tls_context() {
  return nullptr;
}
std::optional<std::filesystem::path> Trovane::Settings::default_ca_bundle() {
  return std::nullopt;
}
