// The Windows system certificate stores, enumerated by name.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class CertEncoding { x509_asn, pkcs_7, other };

struct StoreCertificate {
  std::vector<unsigned char> der;
  CertEncoding encoding = CertEncoding::x509_asn;
  // Trusted for every purpose (no enhanced-key-usage restriction), or only for `purposes`
  // (OIDs such as "1.3.6.1.5.5.7.3.1"; possibly empty).
  bool all_purposes = true;
  std::vector<std::string> purposes;
};

// The purpose of a server's certificate chain: TLS server authentication.
inline constexpr std::string_view kServerAuthOid = "1.3.6.1.5.5.7.3.1";

// Whether the store trusts `entry` for the purpose `oid`, as its enhanced-key-usage property says.
inline bool trusted_for(const StoreCertificate& entry, std::string_view oid) {
  return entry.all_purposes ||
         std::find(entry.purposes.begin(), entry.purposes.end(), oid) != entry.purposes.end();
}

class CertificateStores {
 public:
  virtual ~CertificateStores() = default;

  // False where the platform has no system stores.
  virtual bool offered() const = 0;

  // Every certificate of the store, in the store's order. Throws platform::Error when the store
  // cannot be opened or enumerated (or is not offered).
  virtual std::vector<StoreCertificate> enumerate(const std::string& store_name) = 0;

  // Whether the system trusts a server's certificate chain (`chain` as the server sent it, its
  // own certificate first, DER) for `host`, as Windows' chain engine decides for an SSL client
  // (CertGetCertificateChain for server authentication, then CertVerifyCertificateChainPolicy
  // with CERT_CHAIN_POLICY_SSL): a store entry anchors or links the chain only for the purposes
  // its enhanced-key-usage property allows, and a certificate in "Disallowed" is never trusted.
  // Throws platform::Error when it cannot decide (or is not offered).
  virtual bool trusts_server_chain(const std::vector<std::vector<unsigned char>>& chain,
                                   const std::string& host) = 0;
};

}  // namespace platform
