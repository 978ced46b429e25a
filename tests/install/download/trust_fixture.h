// Helpers of the trust tests: OpenSSL's default trust pointed elsewhere for one test, and
// certificates as the Windows stores give them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cert_store.h"

// Points OpenSSL's default trust (SSL_CERT_FILE, SSL_CERT_DIR) at `file` and `dir` until the
// object goes; OpenSSL reads them each time a default trust is made.
class DefaultTrustOverride {
 public:
  DefaultTrustOverride(const std::filesystem::path& file, const std::filesystem::path& dir);
  ~DefaultTrustOverride();
  DefaultTrustOverride(const DefaultTrustOverride&) = delete;
  DefaultTrustOverride& operator=(const DefaultTrustOverride&) = delete;

 private:
  std::optional<std::string> old_file_;
  std::optional<std::string> old_dir_;
};

// The DER bytes of the first certificate of a PEM file.
std::vector<unsigned char> der_of(const std::filesystem::path& pem_file);

// A store entry of `der`: X.509, trusted for every purpose unless `purposes` is given.
platform::StoreCertificate store_entry(
    std::vector<unsigned char> der,
    platform::CertEncoding encoding = platform::CertEncoding::x509_asn,
    std::optional<std::vector<std::string>> purposes = std::nullopt);
