#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <optional>

#include "platform/win32/store_entry.h"
#include "platform/win32/win32_stores.h"

namespace {

using platform::CertEncoding;
using platform::StoreCertificate;

constexpr const char* kServerAuth = "1.3.6.1.5.5.7.3.1";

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

// A certificate of the "ROOT" store placed in the user's "CA" store, where a test may give it a
// purpose property of its own; taken out again after the test.
class PurposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = CertOpenSystemStoreW(0, L"ROOT");
    ca_ = CertOpenSystemStoreW(0, L"CA");
    ASSERT_TRUE(root_ && ca_);
    // One without a purpose extension of its own: only the property below restricts it.
    PCCERT_CONTEXT source = nullptr;
    while ((source = CertEnumCertificatesInStore(root_, source)) &&
           CertFindExtension(szOID_ENHANCED_KEY_USAGE, source->pCertInfo->cExtension,
                             source->pCertInfo->rgExtension)) {
    }
    ASSERT_TRUE(source);
    der_.assign(source->pbCertEncoded, source->pbCertEncoded + source->cbCertEncoded);
    ASSERT_TRUE(
        CertAddCertificateContextToStore(ca_, source, CERT_STORE_ADD_REPLACE_EXISTING, &added_));
    CertFreeCertificateContext(source);
    commit();
  }
  void TearDown() override {
    if (added_) CertDeleteCertificateFromStore(added_);  // frees the context too
    if (ca_) CertCloseStore(ca_, 0);
    if (root_) CertCloseStore(root_, 0);
  }

  // Changes reach the stored "CA" store, which each enumeration opens anew.
  void commit() { CertControlStore(ca_, 0, CERT_STORE_CTRL_COMMIT, nullptr); }

  std::optional<StoreCertificate> listed_in_ca() {
    for (auto& certificate : platform::win32::Win32Stores().enumerate("CA")) {
      if (certificate.der == der_) return certificate;
    }
    return std::nullopt;
  }

  HCERTSTORE root_ = nullptr, ca_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
  std::vector<unsigned char> der_;
};

TEST_F(PurposeTest, TrustedForAllPurposesWithoutRestriction) {
  const auto listed = listed_in_ca();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->all_purposes);
}

TEST_F(PurposeTest, ARestrictionGivesItsPurposes) {
  char* server_auth = const_cast<char*>(kServerAuth);
  CERT_ENHKEY_USAGE usage{1, &server_auth};
  ASSERT_TRUE(CertSetEnhancedKeyUsage(added_, &usage));
  const auto entry = platform::win32::store_entry(added_, "CA");
  EXPECT_FALSE(entry.all_purposes);
  EXPECT_EQ(entry.purposes, std::vector<std::string>{kServerAuth});
}

TEST_F(PurposeTest, AnEmptyRestrictionGivesNoPurpose) {
  CERT_ENHKEY_USAGE usage{0, nullptr};
  ASSERT_TRUE(CertSetEnhancedKeyUsage(added_, &usage));
  const auto entry = platform::win32::store_entry(added_, "CA");
  EXPECT_FALSE(entry.all_purposes);
  EXPECT_TRUE(entry.purposes.empty());
}

}  // namespace
