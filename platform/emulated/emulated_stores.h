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

  void supply(std::map<std::string, std::vector<StoreCertificate>> stores,
              std::vector<std::string> failing);

 private:
  mutable std::mutex mutex_;
  bool offered_ = false;
  std::map<std::string, std::vector<StoreCertificate>> stores_;  // by lower-case name
  std::set<std::string> failing_;
};

}  // namespace platform::emulated
