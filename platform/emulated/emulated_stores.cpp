#include "platform/emulated/emulated_stores.h"

#include "platform/error.h"
#include "platform/winpath.h"

namespace platform::emulated {

bool EmulatedStores::offered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return offered_;
}

std::vector<StoreCertificate> EmulatedStores::enumerate(const std::string& store_name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!offered_) {
    throw Error(ErrorKind::other,
                "the system certificate stores are not available on the emulated Windows");
  }
  const std::string key = winpath::to_lower(store_name);
  if (failing_.count(key)) {
    throw Error(ErrorKind::access_denied,
                "open the certificate store " + store_name + ": Access is denied.");
  }
  const auto found = stores_.find(key);
  return found == stores_.end() ? std::vector<StoreCertificate>{} : found->second;
}

void EmulatedStores::supply(std::map<std::string, std::vector<StoreCertificate>> stores,
                            std::vector<std::string> failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  offered_ = true;
  // Store names match regardless of letter case, as on Windows.
  stores_.clear();
  for (auto& [name, certificates] : stores)
    stores_[winpath::to_lower(name)] = std::move(certificates);
  failing_.clear();
  for (const auto& name : failing) failing_.insert(winpath::to_lower(name));
}

}  // namespace platform::emulated
