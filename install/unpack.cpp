// Placeholder until the archive step lands.
#include "app/trovane.h"

bool Trovane::_unpack_ffmpeg(const std::string&, const std::string&, const std::string&) {
  return false;
}
