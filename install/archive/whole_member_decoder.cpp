#include "install/archive/whole_member_decoder.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "install/archive/member_reader.h"

namespace install {
namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;
// The largest member decoded whole, stored or compressed, in buffers of the decoder's own used
// again for each: what one worker holds in memory at most. Larger members are streamed by
// libarchive: decoded whole into their files mapped in memory, they took more time than
// streaming them (each page of a mapping costs a fault) and as much memory as the file.
constexpr std::uint64_t kLargestMember = 8u << 20;

[[noreturn]] void fail(const CentralEntry& member, const std::string& reason) {
  throw platform::Error(platform::ErrorKind::other, member_failure(member, reason));
}

std::string crc_text(std::uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace

void fail_larger_than_stated(const CentralEntry& member) {
  fail(member, "its data is larger than the " + std::to_string(member.uncompressed_size) +
                   " bytes its entry states");
}

void fail_smaller_than_stated(const CentralEntry& member) {
  fail(member, "its data is smaller than the " + std::to_string(member.uncompressed_size) +
                   " bytes its entry states");
}

WholeMemberDecoder::WholeMemberDecoder() : decompressor_(libdeflate_alloc_decompressor()) {
  if (!decompressor_) throw std::bad_alloc();
}

WholeMemberDecoder::~WholeMemberDecoder() {
  libdeflate_free_decompressor(decompressor_);
}

bool WholeMemberDecoder::takes(const CentralEntry& member) {
  if (member.encrypted() || member.compressed_size > kLargestMember ||
      member.uncompressed_size > kLargestMember) {
    return false;
  }
  return member.method == kDeflate ||
         (member.method == kStored && member.compressed_size == member.uncompressed_size);
}

void WholeMemberDecoder::decode(platform::InputFile& archive, const CentralEntry& member,
                                platform::OutputFile& out) {
  const auto in_size = static_cast<std::size_t>(member.compressed_size);
  const auto out_size = static_cast<std::size_t>(member.uncompressed_size);
  // One byte more than needed, so that neither buffer is ever empty.
  if (in_.size() <= in_size) in_.resize(in_size + 1);
  if (out_.size() <= out_size) out_.resize(out_size + 1);
  archive.seek(member.data_offset);
  for (std::size_t got = 0; got < in_size;) {
    const std::size_t n = archive.read(in_.data() + got, in_size - got);
    if (n == 0) fail(member, "the archive ends inside its data");
    got += n;
  }
  const std::size_t size = decode_into(member, in_.data(), out_.data());
  if (size > 0) out.write(out_.data(), size);
}

std::size_t WholeMemberDecoder::decode_into(const CentralEntry& member, const char* from,
                                            char* into) {
  std::size_t size = 0;
  if (member.method == kStored) {
    size = static_cast<std::size_t>(member.uncompressed_size);
    if (size > 0) std::memcpy(into, from, size);
  } else {
    // Never past the stated size: a member that needs more room fails with nothing more written.
    switch (libdeflate_deflate_decompress_ex(decompressor_, from, member.compressed_size, into,
                                             member.uncompressed_size, nullptr, &size)) {
      case LIBDEFLATE_SUCCESS:
        break;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        fail_larger_than_stated(member);
      default:
        fail(member, "its compressed data is damaged or cut short");
    }
    if (size < member.uncompressed_size) fail_smaller_than_stated(member);
  }
  const std::uint32_t crc = static_cast<std::uint32_t>(libdeflate_crc32(0, into, size));
  if (crc != member.crc32) {
    fail(member, "its CRC-32 is " + crc_text(crc) + " where its entry states " +
                     crc_text(member.crc32));
  }
  return size;
}

}  // namespace install
