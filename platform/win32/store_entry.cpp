#include "platform/win32/store_entry.h"

#include <vector>

#include "platform/win32/system_error.h"

namespace platform::win32 {
namespace {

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

StoreCertificate store_entry(PCCERT_CONTEXT certificate, const std::string& store_name) {
  StoreCertificate entry;
  entry.der.assign(certificate->pbCertEncoded,
                   certificate->pbCertEncoded + certificate->cbCertEncoded);
  entry.encoding = encoding_of(certificate->dwCertEncodingType);
  read_purposes(certificate, entry, store_name);
  return entry;
}

}  // namespace platform::win32
