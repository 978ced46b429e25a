#include "tests/install/download/trust_fixture.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace {

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

DefaultTrustOverride::DefaultTrustOverride(const std::filesystem::path& file,
                                           const std::filesystem::path& dir)
    : old_file_(get("SSL_CERT_FILE")), old_dir_(get("SSL_CERT_DIR")) {
  setenv("SSL_CERT_FILE", file.c_str(), 1);
  setenv("SSL_CERT_DIR", dir.c_str(), 1);
}

DefaultTrustOverride::~DefaultTrustOverride() {
  restore("SSL_CERT_FILE", old_file_);
  restore("SSL_CERT_DIR", old_dir_);
}

std::vector<unsigned char> der_of(const std::filesystem::path& pem_file) {
  BIO* bio = BIO_new_file(pem_file.c_str(), "r");
  X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!cert) throw std::runtime_error("no certificate in " + pem_file.string());
  unsigned char* bytes = nullptr;
  const int size = i2d_X509(cert, &bytes);
  X509_free(cert);
  std::vector<unsigned char> der(bytes, bytes + (size > 0 ? size : 0));
  OPENSSL_free(bytes);
  return der;
}

platform::StoreCertificate store_entry(std::vector<unsigned char> der,
                                       platform::CertEncoding encoding,
                                       std::optional<std::vector<std::string>> purposes) {
  platform::StoreCertificate entry;
  entry.der = std::move(der);
  entry.encoding = encoding;
  entry.all_purposes = !purposes;
  if (purposes) entry.purposes = *purposes;
  return entry;
}
