// Texts cleaned of secrets: the userinfo and query of every address, and known secrets in every
// form, whatever characters they hold; and which proxy addresses libcurl reads as the tool does.
#include "install/download/secret_text.h"

#include <gtest/gtest.h>

#include "install/download/proxy_rules.h"
#include "install/download/proxy_sign_in.h"

namespace {

using install::without_secrets;

TEST(SecretText, AddressesLoseTheirUserinfoAndQuery) {
  const struct {
    const char* text;
    const char* cleaned;
  } cases[] = {
      {"Unsupported proxy syntax in 'http://me:p#ss@127.0.0.1:9'",
       "Unsupported proxy syntax in 'http://me:***@127.0.0.1:9'"},
      {"Unsupported proxy syntax in 'http://me:p?ss@127.0.0.1:9': bad",
       "Unsupported proxy syntax in 'http://me:***@127.0.0.1:9': bad"},
      {"at https://ghp_token123@github.com/x.zip now", "at https://***@github.com/x.zip now"},
      {"https://cdn.example/f.zip?X-Amz-Signature=abc&X-Amz-Credential=k#frag done",
       "https://cdn.example/f.zip?*** done"},
      {"socks5h://u:p%40ss@[::1]:1080/", "socks5h://u:***@[::1]:1080/"},
      {"nothing secret: https://github.com/BtbN/FFmpeg-Builds/releases",
       "nothing secret: https://github.com/BtbN/FFmpeg-Builds/releases"},
      {"[*] Using the proxy 127.0.0.1:3128 (Windows' Internet settings)",
       "[*] Using the proxy 127.0.0.1:3128 (Windows' Internet settings)"},
      {"two: http://a:b1@h1 and https://h2/?q=1", "two: http://a:***@h1 and https://h2/?***"},
      {"(the proxy script http://wpad/proxy.pac?token=abc)",
       "(the proxy script http://wpad/proxy.pac?***)"},
      {"https://h/a(1)?q=(x)", "https://h/a(1)?***"},
  };
  for (const auto& [text, cleaned] : cases) EXPECT_EQ(without_secrets(text), cleaned) << text;
}

// A known secret goes in every form a text may carry it, also where no address frames it.
TEST(SecretText, KnownSecretsGoInEveryForm) {
  const struct {
    const char* secret;  // as written in the address
    const char* shown;   // as a library's text may show it
  } cases[] = {
      {"p#ss", "p#ss"},     {"p ss", "p ss"},   {"p ss", "p%20ss"},   {"p ss", "p+ss"},
      {"p?ss", "p%3Fss"},   {"p?ss", "p%3fss"}, {"p%ss", "p%ss"},     {"p%ss", "p%25ss"},
      {"p@ss", "p%40ss"},   {"p%40ss", "p@ss"}, {"p%40ss", "p%40ss"}, {"p/ss", "p/ss"},
      {"plain1", "plain1"},
  };
  for (const auto& [secret, shown] : cases) {
    const std::string text = std::string("failed for 'me:") + shown + " at host' and " + shown;
    const std::string cleaned = without_secrets(text, {secret});
    EXPECT_EQ(cleaned.find(shown), std::string::npos) << secret << " shown as " << shown;
    EXPECT_EQ(cleaned, "failed for 'me:*** at host' and ***") << secret;
  }
  // Too short to be told from the text around it: only addresses frame it.
  EXPECT_EQ(without_secrets("a b", {"a"}), "a b");
}

TEST(SecretText, TheSecretsOfAnAddress) {
  EXPECT_EQ(install::secrets_of_address(
                "https://me:p#ss@host/x?length=100&X-Amz-Signature=0123456789abcdef01"),
            (std::vector<std::string>{"p#ss", "length=100&X-Amz-Signature=0123456789abcdef01",
                                      "0123456789abcdef01"}));
  EXPECT_EQ(install::secrets_of_address("https://token@host/"), std::vector<std::string>{"token"});
  EXPECT_TRUE(install::secrets_of_address("https://host/a/b").empty());
}

// What libcurl makes of a proxy's address decides whether it is used at all; masked, the address
// keeps its user name.
TEST(SecretText, ProxyAddressesLibcurlCannotUse) {
  const struct {
    const char* address;
    bool usable;
    const char* masked;
  } cases[] = {
      {"http://me:pass@127.0.0.1:9", true, "http://me:***@127.0.0.1:9"},
      {"http://me:p%23ss@127.0.0.1:9", true, "http://me:***@127.0.0.1:9"},
      {"http://me:p#ss@127.0.0.1:9", false, "http://me:***@127.0.0.1:9"},
      {"http://me:p ss@127.0.0.1:9", false, "http://me:***@127.0.0.1:9"},
      {"http://me:p?ss@127.0.0.1:9", false, "http://me:***@127.0.0.1:9"},
      {"http://127.0.0.1:9", true, "http://127.0.0.1:9"},
      {"token@[::1]:3128", true, "http://***@[::1]:3128"},
  };
  for (const auto& [address, usable, masked] : cases) {
    const auto proxy = install::parse_proxy_server(address);
    ASSERT_TRUE(proxy) << address;
    EXPECT_EQ(install::libcurl_takes(*proxy), usable) << address;
    EXPECT_EQ(install::masked_address(*proxy), masked) << address;
  }
}

}  // namespace
