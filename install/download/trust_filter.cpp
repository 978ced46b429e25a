/*
 * Sorts store certificates by encoding and purpose, keeping no state.
 */
#include "install/download/trust_filter.h"

namespace install {

bool takes(StoreSelection selection, const platform::StoreCertificate& entry) {
  const bool x509 = entry.encoding == platform::CertEncoding::x509_asn;
  if (selection == StoreSelection::all_x509) return x509;
  // From here on only the listed purposes can admit an entry.
  if (entry.all_purposes) return x509;
  return platform::trusted_for(entry, kServerAuthOid);
}

}  // namespace install
