// The fast way through a member stored or compressed with deflate: the member's data is read in
// place from the archive mapped in memory and decoded whole by libdeflate straight into the new
// file, mapped in memory too, so that no buffer of the member's size is ever taken. Each
// extraction worker has one of its own. Members it does not take, and archives or files that
// cannot be mapped, are read by libarchive (install/archive/member_reader.h).
#pragma once

#include <memory>

#include "install/archive/central_directory.h"
#include "platform/files.h"

struct libdeflate_decompressor;

namespace install {

class WholeMemberDecoder {
 public:
  WholeMemberDecoder();
  ~WholeMemberDecoder();
  WholeMemberDecoder(const WholeMemberDecoder&) = delete;
  WholeMemberDecoder& operator=(const WholeMemberDecoder&) = delete;

  // Whether `member` is one that decode() takes: deflate, or stored with its two sizes equal,
  // and not encrypted.
  static bool takes(const CentralEntry& member);

  // Decodes `member` of `archive` into `out`, a new file. False, with nothing written, when the
  // member's data or the file cannot be mapped. Data that is damaged, larger or smaller than the
  // member's stated size, or whose CRC-32 is not the one its entry states throws platform::Error
  // naming the member; nothing is ever written past the stated size.
  bool decode(platform::InputFile& archive, const CentralEntry& member, platform::OutputFile& out);

 private:
  libdeflate_decompressor* decompressor_;
};

// The failure of a member whose data comes out larger than its entry states.
[[noreturn]] void fail_larger_than_stated(const CentralEntry& member);
// The failure of a member whose data comes out smaller than its entry states.
[[noreturn]] void fail_smaller_than_stated(const CentralEntry& member);

}  // namespace install
