// SHA-256 of a byte stream fed in pieces, through OpenSSL's EVP interface.
#pragma once

#include <cstddef>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace install {

class Sha256 {
 public:
  // Throws std::runtime_error when OpenSSL cannot start the digest.
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  // The digest of everything fed so far, as 64 lower-case hex digits. Ends the digest: call it
  // once, after the last update.
  std::string hex_digest();

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace install
