#include "platform/emulated/emulated_stores.h"

#include "platform/error.h"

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
  if (failing_.count(store_name)) {
    throw Error(ErrorKind::access_denied,
                "open the certificate store " + store_name + ": Access is denied.");
  }
  const auto found = stores_.find(store_name);
  return found == stores_.end() ? std::vector<StoreCertificate>{} : found->second;
}

void EmulatedStores::supply(std::map<std::string, std::vector<StoreCertificate>> stores,
                            std::vector<std::string> failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  offered_ = true;
  stores_ = std::move(stores);
  failing_ = {failing.begin(), failing.end()};
}

}  // namespace platform::emulated
