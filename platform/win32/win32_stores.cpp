#include "platform/win32/win32_stores.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

class OpenStore {
 public:
  explicit OpenStore(const std::string& name)
      : store_(CertOpenSystemStoreW(0, wide(name).c_str())) {
    if (!store_) throw last_error("open the certificate store", name);
  }
  OpenStore(const OpenStore&) = delete;
  OpenStore& operator=(const OpenStore&) = delete;
  ~OpenStore() { CertCloseStore(store_, 0); }

  HCERTSTORE get() const { return store_; }

 private:
  HCERTSTORE store_;
};

CertEncoding encoding_of(DWORD type) {
  if (type & X509_ASN_ENCODING) return CertEncoding::x509_asn;
  if (type & PKCS_7_ASN_ENCODING) return CertEncoding::pkcs_7;
  return CertEncoding::other;
}

// The purposes the certificate is trusted for, from its extension and its store property
// together. No usage at all with CRYPT_E_NOT_FOUND means no restriction; no usage otherwise
// means no purpose.
void read_purposes(PCCERT_CONTEXT certificate, StoreCertificate& into, const std::string& store) {
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) {
    if (GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND)) return;  // all purposes
    throw last_error("read the key usage of a certificate in", store);
  }
  std::vector<unsigned char> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  SetLastError(ERROR_SUCCESS);
  if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) {
    if (GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND)) return;
    throw last_error("read the key usage of a certificate in", store);
  }
  if (usage->cUsageIdentifier == 0 && GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND)) {
    return;
  }
  into.all_purposes = false;
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
    into.purposes.emplace_back(usage->rgpszUsageIdentifier[i]);
  }
}

}  // namespace

std::vector<StoreCertificate> Win32Stores::enumerate(const std::string& store_name) {
  OpenStore store(store_name);
  std::vector<StoreCertificate> certificates;
  PCCERT_CONTEXT certificate = nullptr;
  // Each call frees the context it is given; an early exit frees the last one.
  struct Last {
    PCCERT_CONTEXT& context;
    ~Last() {
      if (context) CertFreeCertificateContext(context);
    }
  } last{certificate};
  while ((certificate = CertEnumCertificatesInStore(store.get(), certificate))) {
    StoreCertificate entry;
    entry.der.assign(certificate->pbCertEncoded,
                     certificate->pbCertEncoded + certificate->cbCertEncoded);
    entry.encoding = encoding_of(certificate->dwCertEncodingType);
    read_purposes(certificate, entry, store_name);
    certificates.push_back(std::move(entry));
  }
  const DWORD end = GetLastError();
  if (end != static_cast<DWORD>(CRYPT_E_NOT_FOUND) && end != ERROR_NO_MORE_FILES) {
    throw with_context(error_of(end), "enumerate the certificate store", store_name);
  }
  return certificates;
}

}  // namespace platform::win32
