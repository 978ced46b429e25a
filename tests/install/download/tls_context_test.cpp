// The trust sources, each on its own: which certificates each context holds, and how each
// refuses.
#include "install/download/tls_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "install/download/download_failure.h"
#include "platform/emulated/emulated_stores.h"
#include "tests/install/download/trust_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using install::DownloadFailure;
using install::FailureKind;
using install::StoreSelection;
using platform::CertEncoding;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr const char* kTestCa = "/CN=Trovane Test CA";
constexpr const char* kUnknownCa = "/CN=Trovane Unknown CA";
constexpr const char* kServer = "/CN=localhost";
const std::vector<std::string> kServerAuth{"1.3.6.1.5.5.7.3.1"};
const std::vector<std::string> kCodeSigning{"1.3.6.1.5.5.7.3.3"};

class TrustSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("trovane-trust");
    certs_ = new TestCertificates(dir_->path() / "certs");
  }
  static void TearDownTestSuite() {
    delete certs_;
    delete dir_;
  }

  static fs::path write(const std::string& name, const std::string& content) {
    const fs::path file = dir_->path() / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static FailureKind refusal_of(const fs::path& bundle) {
    try {
      TlsContext::from_pem_file(bundle);
    } catch (const DownloadFailure& failure) {
      return failure.kind();
    }
    ADD_FAILURE() << "accepted " << bundle;
    return FailureKind::network;
  }

  static TempDir* dir_;
  static TestCertificates* certs_;
};

TempDir* TrustSources::dir_;
TestCertificates* TrustSources::certs_;

TEST_F(TrustSources, BundleHoldsExactlyItsCertificates) {
  const auto bundle = write("two.pem", read(certs_->ca()) + read(certs_->unknown_ca()));
  EXPECT_THAT(TlsContext::from_pem_file(bundle)->subjects(), ElementsAre(kTestCa, kUnknownCa));
}

TEST_F(TrustSources, BundleThatCannotBeReadIsAnOtherFailure) {
  EXPECT_EQ(refusal_of(dir_->path() / "missing.pem"), FailureKind::other);
  fs::create_directories(dir_->path() / "folder.pem");
  EXPECT_EQ(refusal_of(dir_->path() / "folder.pem"), FailureKind::other);
  try {
    TlsContext::from_pem_file(dir_->path() / "missing.pem");
  } catch (const DownloadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("missing.pem"));
  }
}

TEST_F(TrustSources, BundleThatOpenSslRefusesIsATlsFailure) {
  std::string damaged = read(certs_->ca());
  damaged[damaged.size() / 2] = '!';
  EXPECT_EQ(refusal_of(write("empty.pem", "")), FailureKind::tls);
  EXPECT_EQ(refusal_of(write("text.pem", "no certificates here\n")), FailureKind::tls);
  EXPECT_EQ(refusal_of(write("damaged.pem", damaged)), FailureKind::tls);
}

TEST_F(TrustSources, DefaultTrustCountsOnlyWhatItHoldsNow) {
  const fs::path empty_dir = dir_->path() / "empty-dir";
  fs::create_directories(empty_dir);
  {
    DefaultTrustOverride trust(certs_->ca(), empty_dir);
    auto context = TlsContext::from_default_trust();
    ASSERT_TRUE(context);
    EXPECT_THAT(context->subjects(), ElementsAre(kTestCa));
  }
  {
    DefaultTrustOverride trust(dir_->path() / "missing.pem", empty_dir);
    EXPECT_FALSE(TlsContext::from_default_trust());
  }
  {
    // A file holding no CA certificate counts nothing.
    DefaultTrustOverride trust(certs_->server_cert(), empty_dir);
    EXPECT_FALSE(TlsContext::from_default_trust());
  }
  {
    // A hashed directory is read on demand, later: it does not count.
    const fs::path hashed = dir_->path() / "hashed";
    fs::create_directories(hashed);
    BIO* bio = BIO_new_file(certs_->ca().c_str(), "r");
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
    X509_free(cert);
    BIO_free(bio);
    fs::copy_file(certs_->ca(), hashed / name);
    DefaultTrustOverride trust(dir_->path() / "missing.pem", hashed);
    EXPECT_FALSE(TlsContext::from_default_trust());
  }
}

TEST_F(TrustSources, SystemStoresGiveWhatEachSelectionTakes) {
  platform::emulated::EmulatedStores stores;
  const auto ca = der_of(certs_->ca());
  const auto unknown = der_of(certs_->unknown_ca());
  const auto server = der_of(certs_->server_cert());
  stores.supply({{"CA", {store_entry(unknown)}},
                 // X.509, trusted only for code signing: only the all-X.509 source takes it.
                 {"ROOT", {store_entry(ca, CertEncoding::x509_asn, kCodeSigning)}},
                 // Taken for its purpose whatever its encoding; bytes OpenSSL refuses skipped.
                 {"AuthRoot",
                  {store_entry({0x30, 0x03, 0x02, 0x01, 0x01}, CertEncoding::x509_asn, kServerAuth),
                   store_entry(server, CertEncoding::pkcs_7, kServerAuth)}}},
                {});
  EXPECT_THAT(
      TlsContext::from_system_stores(stores, StoreSelection::server_authentication)->subjects(),
      UnorderedElementsAre(kUnknownCa, kServer));
  EXPECT_THAT(TlsContext::from_system_stores(stores, StoreSelection::all_x509)->subjects(),
              UnorderedElementsAre(kUnknownCa, kTestCa));
}

// The emulated chain engine trusts no more than Windows': an entry anchors a server's chain only
// for the purposes its enhanced-key-usage property allows, and "Disallowed" refuses outright.
TEST_F(TrustSources, TheChainEngineHonoursPurposesAndDisallowed) {
  const auto ca = der_of(certs_->ca());
  const auto server = der_of(certs_->server_cert());
  const auto unknown = der_of(certs_->unknown_ca());
  using Stores = std::map<std::string, std::vector<platform::StoreCertificate>>;
  const struct {
    const char* name;
    Stores stores;
    bool trusted;
  } cases[] = {
      {"a root for every purpose", {{"ROOT", {store_entry(ca)}}}, true},
      {"a root for server authentication",
       {{"ROOT", {store_entry(ca, CertEncoding::x509_asn, kServerAuth)}}},
       true},
      {"a root in AuthRoot", {{"AuthRoot", {store_entry(ca)}}}, true},
      {"a root limited to code signing",
       {{"ROOT", {store_entry(ca, CertEncoding::x509_asn, kCodeSigning)}}},
       false},
      {"a root trusted for no purpose",
       {{"AuthRoot", {store_entry(ca, CertEncoding::x509_asn, std::vector<std::string>{})}}},
       false},
      {"the root disallowed",
       {{"ROOT", {store_entry(ca)}}, {"Disallowed", {store_entry(ca)}}},
       false},
      {"the server's certificate disallowed",
       {{"ROOT", {store_entry(ca)}}, {"disallowed", {store_entry(server)}}},
       false},
      {"another certificate disallowed",
       {{"ROOT", {store_entry(ca)}}, {"Disallowed", {store_entry(unknown)}}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::emulated::EmulatedStores stores;
    stores.supply(c.stores, {});
    EXPECT_EQ(stores.trusts_server_chain({server}, "localhost"), c.trusted);
  }
}

TEST_F(TrustSources, SystemStoresGiveNothingWhenAnyStoreFails) {
  platform::emulated::EmulatedStores stores;
  EXPECT_FALSE(TlsContext::from_system_stores(stores, StoreSelection::all_x509));  // not offered

  stores.supply({}, {});
  EXPECT_FALSE(TlsContext::from_system_stores(stores, StoreSelection::all_x509));  // all empty

  stores.supply({{"CA", {store_entry(der_of(certs_->ca()))}},
                 {"ROOT", {store_entry(der_of(certs_->unknown_ca()))}}},
                {"AuthRoot"});
  EXPECT_FALSE(TlsContext::from_system_stores(stores, StoreSelection::server_authentication));
  EXPECT_FALSE(TlsContext::from_system_stores(stores, StoreSelection::all_x509));
}

}  // namespace
