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
  if (member.encrypted()) return false;
  return member.method == kDeflate ||
         (member.method == kStored && member.compressed_size == member.uncompressed_size);
}

bool WholeMemberDecoder::decode(platform::InputFile& archive, const CentralEntry& member,
                                platform::OutputFile& out) {
  // An empty stretch is not mapped: a byte of its own stands in for it.
  char none = 0;
  std::unique_ptr<platform::FileMapping> in;
  if (member.compressed_size > 0) {
    in = archive.map_for_reading(member.data_offset, member.compressed_size);
    if (!in) return false;
  }
  std::unique_ptr<platform::FileMapping> to;
  if (member.uncompressed_size > 0) {
    to = out.map_for_writing(member.uncompressed_size);
    if (!to) return false;
  }
  const char* from = in ? in->data() : &none;
  char* into = to ? to->data() : &none;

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
  return true;
}

}  // namespace install
