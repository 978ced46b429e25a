#include "install/download/trust_filter.h"

#include <algorithm>

namespace install {

bool takes(StoreSelection selection, const platform::StoreCertificate& entry) {
  const bool x509 = entry.encoding == platform::CertEncoding::x509_asn;
  if (selection == StoreSelection::all_x509) return x509;
  if (entry.all_purposes) return x509;
  return std::find(entry.purposes.begin(), entry.purposes.end(), kServerAuthOid) !=
         entry.purposes.end();
}

}  // namespace install
