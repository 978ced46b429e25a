// Which entries of the Windows certificate stores a trust source takes.
#pragma once

#include <string_view>

#include "platform/cert_store.h"

namespace install {

using platform::kServerAuthOid;

enum class StoreSelection {
  server_authentication,  // X.509 trusted for every purpose, or any entry whose purposes
                          // include server authentication (whatever its encoding)
  all_x509,               // every X.509 entry, whatever its trust
};

bool takes(StoreSelection selection, const platform::StoreCertificate& entry);

}  // namespace install
