// SHA-256 as the download takes it: known answers, fed whole and in pieces, on the caller's thread
// and on a thread of its own across the edges of its blocks.
#include <gtest/gtest.h>

#include <string>

#include "install/download/background_writer.h"
#include "install/download/sha256.h"

namespace {

using install::BackgroundWriter;

// Feeds `input` in pieces of growing, uneven sizes.
template <typename Digest>
void feed_in_pieces(Digest& digest, const std::string& input) {
  for (std::size_t at = 0, piece = 1; at < input.size(); at += piece, piece = piece * 3 + 1) {
    piece = std::min(piece, input.size() - at);
    digest.update(input.data() + at, piece);
  }
}

// Known answers (FIPS 180-2).
TEST(Sha256, KnownAnswers) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    install::Sha256 whole;
    whole.update(c.input.data(), c.input.size());
    EXPECT_EQ(whole.hex_digest(), c.digest);

    install::Sha256 pieces;
    feed_in_pieces(pieces, c.input);
    EXPECT_EQ(pieces.hex_digest(), c.digest);

    BackgroundWriter background;
    feed_in_pieces(background, c.input);
    EXPECT_EQ(background.hex_digest(), c.digest);
  }
}

// Lengths at the edges of the background thread's blocks give the digest of the same bytes.
TEST(Sha256, BackgroundDigestAcrossBlocks) {
  constexpr std::size_t block = BackgroundWriter::kBlockSize;
  for (std::size_t size : {std::size_t{1}, block - 1, block, block + 1, 2 * block, 5 * block + 7}) {
    SCOPED_TRACE(size);
    std::string input(size, '\0');
    for (std::size_t i = 0; i < size; ++i) input[i] = static_cast<char>(i * 7 % 253);
    install::Sha256 expected;
    expected.update(input.data(), input.size());

    BackgroundWriter in_pieces;
    for (std::size_t at = 0; at < size; at += 8192) {
      in_pieces.update(input.data() + at, std::min<std::size_t>(8192, size - at));
    }
    BackgroundWriter whole;
    whole.update(input.data(), input.size());
    const std::string digest = expected.hex_digest();
    EXPECT_EQ(in_pieces.hex_digest(), digest);
    EXPECT_EQ(whole.hex_digest(), digest);
  }
}

// Blocks taken whole, mixed with bytes taken by copy, keep their order; a block not taken while
// the thread is busy is taken again later, once; each buffer given back is empty.
TEST(Sha256, BlocksTakenWholeKeepTheirOrder) {
  std::string input(9 * BackgroundWriter::kBlockSize + 123, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 13 % 251);
  install::Sha256 sha256;
  sha256.update(input.data(), input.size());
  const std::string expected = sha256.hex_digest();

  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait);
    BackgroundWriter writer;
    std::size_t at = 0;
    const auto copy = [&](std::size_t size) {
      writer.update(input.data() + at, size);
      at += size;
    };
    const auto whole = [&](std::size_t size) {
      std::string block = input.substr(at, size);
      while (!writer.take_whole(block, wait)) {
      }
      EXPECT_TRUE(block.empty());
      at += size;
    };
    copy(1000);
    whole(2 * BackgroundWriter::kBlockSize);
    whole(3 * BackgroundWriter::kBlockSize + 5);
    copy(BackgroundWriter::kBlockSize + 7);
    whole(1);
    copy(input.size() - at);
    EXPECT_EQ(writer.hex_digest(), expected);
  }
}

// A download that fails drops its digest: the thread ends with the object, with or without a
// block handed over.
TEST(Sha256, BackgroundDigestDroppedUnasked) {
  const std::string input(3 * BackgroundWriter::kBlockSize + 10, 'x');
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, input.size()}) {
    BackgroundWriter dropped;
    dropped.update(input.data(), size);
  }
}

}  // namespace
