/*
 * Decodes Base64 in one pass through OpenSSL's streaming decoder, into a buffer sized beforehand
 * and then cut to the bytes written; a failure in either decoding step throws.
 */
#include "app/base64.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

std::string base64_decode(std::string_view text) {
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                      &EVP_ENCODE_CTX_free);
  if (!ctx) throw std::runtime_error("out of memory decoding Base64");
  EVP_DecodeInit(ctx.get());
  // Room for three bytes per four characters, plus 4 for the rounded-down division: 10 characters
  // give 2 * 3 + 4 = 10.
  std::string out(text.size() / 4 * 3 + 4, '\0');
  int written = 0;
  int tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_DecodeUpdate(ctx.get(), dst, &written,
                       reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(ctx.get(), dst + written, &tail) < 0) {
    throw std::runtime_error("the icon data is not valid Base64");
  }
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}
