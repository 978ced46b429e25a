// The system certificate stores of the emulated Windows: absent unless a test supplies them.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/cert_store.h"

namespace platform::emulated {

class EmulatedStores : public CertificateStores {
 public:
  bool offered() const override;
  // A store that was not supplied is empty, as Windows opens an unknown store name empty.
  std::vector<StoreCertificate> enumerate(const std::string& store_name) override;
  // Anchored in "ROOT" or "AuthRoot", with "CA" and the chain's own certificates as intermediates,
  // checked for server authentication and for `host`; store entries whose purposes leave out
  // server authentication, and every certificate in "Disallowed", are left out.
  bool trusts_server_chain(const std::vector<std::vector<unsigned char>>& chain,
                           const std::string& host) override;

  void supply(std::map<std::string, std::vector<StoreCertificate>> stores,
              std::vector<std::string> failing);

 private:
  mutable std::mutex mutex_;
  bool offered_ = false;
  std::map<std::string, std::vector<StoreCertificate>> stores_;  // by lower-case name
  std::set<std::string> failing_;
};

}  // namespace platform::emulated
