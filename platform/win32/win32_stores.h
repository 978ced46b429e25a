// platform::CertificateStores on the Windows system stores (CertOpenSystemStoreW).
#pragma once

#include "platform/cert_store.h"

namespace platform::win32 {

class Win32Stores : public CertificateStores {
 public:
  bool offered() const override { return true; }
  std::vector<StoreCertificate> enumerate(const std::string& store_name) override;
  // Windows' chain engine, which also fetches roots that Windows has not downloaded yet.
  bool trusts_server_chain(const std::vector<std::vector<unsigned char>>& chain,
                           const std::string& host) override;
};

}  // namespace platform::win32
