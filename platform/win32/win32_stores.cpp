#include "platform/win32/win32_stores.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <memory>

#include "platform/win32/store_entry.h"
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

class MemoryStore {
 public:
  MemoryStore() : store_(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr)) {
    if (!store_) throw last_error("open a memory certificate store", "");
  }
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;
  ~MemoryStore() { CertCloseStore(store_, 0); }

  HCERTSTORE get() const { return store_; }

 private:
  HCERTSTORE store_;
};

struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
struct ContextFree {
  void operator()(PCCERT_CONTEXT context) const { CertFreeCertificateContext(context); }
};

}  // namespace

bool Win32Stores::trusts_server_chain(const std::vector<std::vector<unsigned char>>& chain,
                                      const std::string& host) {
  if (chain.empty()) return false;
  // The server's own certificate, with the rest of what it sent beside it for the engine to use.
  MemoryStore sent;
  std::unique_ptr<const CERT_CONTEXT, ContextFree> leaf;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    PCCERT_CONTEXT added = nullptr;
    if (!CertAddEncodedCertificateToStore(sent.get(), X509_ASN_ENCODING, chain[i].data(),
                                          static_cast<DWORD>(chain[i].size()),
                                          CERT_STORE_ADD_ALWAYS, i == 0 ? &added : nullptr)) {
      if (i == 0) return false;  // not a certificate at all
      continue;
    }
    if (i == 0) leaf.reset(added);
  }
  LPSTR server_auth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = server_auth;
  PCCERT_CHAIN_CONTEXT built = nullptr;
  if (!CertGetCertificateChain(nullptr, leaf.get(), nullptr, sent.get(), &para, 0, nullptr,
                               &built)) {
    throw last_error("build the certificate chain of", host);
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> owned(built);

  std::wstring server_name = wide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = server_name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, built, &policy, &status)) {
    throw last_error("check the certificate chain of", host);
  }
  // Windows' SSL policy already fails a chain that ends short of a root or at an untrusted one;
  // Wine's passes one that ends short (an inspecting proxy that sends its certificate alone), so
  // the chain's own status is checked as well.
  constexpr DWORD kNoTrustedRoot = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT;
  return status.dwError == 0 && (built->TrustStatus.dwErrorStatus & kNoTrustedRoot) == 0;
}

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
    certificates.push_back(store_entry(certificate, store_name));
  }
  const DWORD end = GetLastError();
  if (end != static_cast<DWORD>(CRYPT_E_NOT_FOUND) && end != ERROR_NO_MORE_FILES) {
    throw with_context(error_of(end), "enumerate the certificate store", store_name);
  }
  return certificates;
}

}  // namespace platform::win32
