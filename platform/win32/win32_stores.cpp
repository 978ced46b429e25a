#include "platform/win32/win32_stores.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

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
    certificates.push_back(store_entry(certificate, store_name));
  }
  const DWORD end = GetLastError();
  if (end != static_cast<DWORD>(CRYPT_E_NOT_FOUND) && end != ERROR_NO_MORE_FILES) {
    throw with_context(error_of(end), "enumerate the certificate store", store_name);
  }
  return certificates;
}

}  // namespace platform::win32
