// The trust choice of a download, end to end: which source a download trusts, and that a later
// source is never tried once an earlier one has given a context.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/install/download/download_fixture.h"
#include "tests/install/download/trust_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr const char* kComplete = "[OK] Download complete";
const std::vector<std::string> kCodeSigning{"1.3.6.1.5.5.7.3.3"};

class DownloadTrust : public DownloadTest {
 protected:
  // No CA bundle: the trust choice starts at the default trust.
  Trovane::Settings without_bundle() {
    auto settings = settings_for(server().url("/bytes/1000"));
    settings.ca_bundle.reset();
    return settings;
  }
  // Points the default trust at `file` alone (a missing file: an empty default trust).
  std::unique_ptr<DefaultTrustOverride> default_trust(const std::filesystem::path& file) {
    std::filesystem::create_directories(empty_dir_.path());
    return std::make_unique<DefaultTrustOverride>(file, empty_dir_.path());
  }
  std::unique_ptr<DefaultTrustOverride> empty_default_trust() {
    return default_trust(empty_dir_.path() / "missing.pem");
  }
  std::vector<unsigned char> test_ca() { return der_of(server().ca_file()); }
  std::vector<unsigned char> unknown_ca() { return der_of(server().certificates().unknown_ca()); }

 private:
  TempDir empty_dir_{"trovane-empty-trust"};
};

// The bundle is the only source; where it does not know the server's issuer (an inspecting
// proxy's CA), Windows' stores decide, and without stores the chain stays refused.
TEST_F(DownloadTrust, WindowsDecidesWhereTheBundleDoesNotKnowTheIssuer) {
  const auto trust = default_trust(server().ca_file());
  auto settings = settings_for(server().url("/bytes/1000"));
  settings.ca_bundle = server().certificates().unknown_ca();
  {
    SCOPED_TRACE("no stores to ask");
    EXPECT_FALSE(download(settings));
    EXPECT_THAT(last_line(), StartsWith("[X] Network error: "));
    EXPECT_THAT(last_line(), HasSubstr("unable to get local issuer certificate"));
    EXPECT_FALSE(archive_exists());
  }
  {
    SCOPED_TRACE("Windows trusts the issuer");
    emulated.windows.supply_stores({{"ROOT", {store_entry(test_ca())}}}, {});
    EXPECT_TRUE(download(settings)) << log_text();
    EXPECT_THAT(log(), Contains("[*] The connection to localhost is inspected by Trovane Test CA, "
                                "which Windows trusts; the archive and its published "
                                "SHA-256 both come through it."));
    EXPECT_EQ(last_line(), kComplete);
  }
  {
    SCOPED_TRACE("Windows does not trust it either");
    emulated.windows.supply_stores(
        {{"ROOT", {store_entry(unknown_ca())}}, {"CA", {store_entry(test_ca())}}}, {});
    EXPECT_FALSE(download(settings));
    const auto lines = log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "[X] Network error: the certificate of localhost is issued by Trovane Test CA, "
              "which neither the tool nor Windows trusts");
    EXPECT_EQ(lines.back(),
              "    If your network inspects HTTPS, its administrators can add their certificate "
              "to Windows.");
    EXPECT_FALSE(archive_exists());
  }
}

TEST_F(DownloadTrust, BundleThatCannotBeReadEndsBeforeAnyRequest) {
  auto settings = settings_for(server().url("/bytes/1000"));
  settings.ca_bundle = server().serve_root() / "no-such-bundle.pem";
  EXPECT_FALSE(download(settings));
  EXPECT_THAT(log(), ElementsAre(StartsWith("[*] Downloading"),
                                 StartsWith("[X] Download failed: cannot open the CA bundle ")));
  EXPECT_THAT(requests_of_this_test(), IsEmpty());
  EXPECT_FALSE(archive_exists());
}

TEST_F(DownloadTrust, BundleThatOpenSslRefusesIsATlsFailure) {
  auto settings = settings_for(server().url("/bytes/1000"));
  settings.ca_bundle = server().serve_root() / "garbage.pem";
  std::ofstream(*settings.ca_bundle) << "-----BEGIN CERTIFICATE-----\nnot base64!\n"
                                        "-----END CERTIFICATE-----\n";
  EXPECT_FALSE(download(settings));
  EXPECT_THAT(
      log(), ElementsAre(StartsWith("[*] Downloading"), StartsWith("[X] SSL certificate error: ")));
  EXPECT_THAT(requests_of_this_test(), IsEmpty());
}

TEST_F(DownloadTrust, DefaultTrustWithCertificatesIsUsedBeforeTheStores) {
  {
    const auto trust = default_trust(server().ca_file());
    EXPECT_TRUE(download(without_bundle())) << log_text();
    EXPECT_EQ(last_line(), kComplete);
  }
  // The stores would trust the server, but the default trust is taken: the stores only judge
  // the chain that it cannot, and say so.
  const auto trust = default_trust(server().certificates().unknown_ca());
  emulated.windows.supply_stores({{"ROOT", {store_entry(test_ca())}}}, {});
  EXPECT_TRUE(download(without_bundle()));
  EXPECT_THAT(log(), Contains(StartsWith("[*] The connection to localhost is inspected by ")));
}

TEST_F(DownloadTrust, EmptyDefaultTrustPassesToTheServerAuthenticationStores) {
  const auto trust = empty_default_trust();
  emulated.windows.supply_stores(
      {{"CA", {store_entry(unknown_ca())}}, {"ROOT", {store_entry(test_ca())}}}, {});
  EXPECT_TRUE(download(without_bundle())) << log_text();
  EXPECT_EQ(last_line(), kComplete);
}

TEST_F(DownloadTrust, StoreEntryWithoutServerAuthenticationServesTheLastSource) {
  const auto trust = empty_default_trust();
  emulated.windows.supply_stores(
      {{"ROOT", {store_entry(test_ca(), platform::CertEncoding::x509_asn, kCodeSigning)}}}, {});
  EXPECT_TRUE(download(without_bundle())) << log_text();
}

TEST_F(DownloadTrust, NoSourceSendsNoRequest) {
  const auto trust = empty_default_trust();
  const std::string no_trust =
      "[X] SSL certificate error: no trusted certificates were found (no CA bundle, no default "
      "trust and no usable system certificate store)";
  // The stores are not offered at all.
  EXPECT_FALSE(download(without_bundle()));
  EXPECT_EQ(last_line(), no_trust);

  // "AuthRoot" fails after the others gave certificates: both store sources are dropped whole.
  emulated.window.log.clear();
  emulated.windows.supply_stores(
      {{"CA", {store_entry(unknown_ca())}}, {"ROOT", {store_entry(test_ca())}}}, {"AuthRoot"});
  EXPECT_FALSE(download(without_bundle()));
  EXPECT_THAT(log(), ElementsAre(StartsWith("[*] Downloading"), no_trust));
  EXPECT_THAT(requests_of_this_test(), IsEmpty());
  EXPECT_FALSE(archive_exists());
}

}  // namespace
