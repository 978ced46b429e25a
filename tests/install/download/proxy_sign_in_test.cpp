// The Windows build's libcurl can answer a proxy's sign-in request (407) with the signed-in
// user's own credentials through SSPI; a libcurl built without it silently sends none.
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

TEST(ProxySignIn, LibcurlAsksWindowsForTheUsersCredentials) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info, nullptr);
  // SSPI itself, and the two schemes the download offers a proxy through it.
  const struct {
    int feature;
    const char* name;
  } needed[] = {
      {CURL_VERSION_SSPI, "SSPI"},
      {CURL_VERSION_SPNEGO, "Negotiate (SPNEGO)"},
      {CURL_VERSION_NTLM, "NTLM"},
  };
  for (const auto& [feature, name] : needed) {
    EXPECT_TRUE(info->features & feature) << "libcurl " << info->version << " lacks " << name;
  }
}

}  // namespace
