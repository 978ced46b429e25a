#include <gtest/gtest.h>

#include "platform/win32/win32_stores.h"

namespace {

using platform::CertEncoding;

TEST(StoresTest, ListsTheRootStoresCertificates) {
  platform::win32::Win32Stores stores;
  ASSERT_TRUE(stores.offered());
  const auto certificates = stores.enumerate("ROOT");
  ASSERT_FALSE(certificates.empty());
  for (const auto& certificate : certificates) {
    ASSERT_GT(certificate.der.size(), 100u);
    EXPECT_EQ(certificate.der[0], 0x30);  // a DER SEQUENCE
    EXPECT_EQ(certificate.encoding, CertEncoding::x509_asn);
    if (certificate.all_purposes) {
      EXPECT_TRUE(certificate.purposes.empty());
    }
  }
}

TEST(StoresTest, OpensEachStoreTheDownloadReads) {
  platform::win32::Win32Stores stores;
  for (const char* name : {"CA", "ROOT", "AuthRoot"}) {
    EXPECT_NO_THROW(stores.enumerate(name)) << name;
  }
}

}  // namespace
