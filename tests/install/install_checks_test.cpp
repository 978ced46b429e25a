#include "install/install_checks.h"
#include "install/download/proxy_rules.h"

#include <gtest/gtest.h>

#include "install/number_text.h"

TEST(InstallChecks, UrlHost) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://github.com/BtbN/FFmpeg-Builds/releases/download/latest/x.zip", "github.com"},
      {"https://127.0.0.1:8443/ffmpeg.zip", "127.0.0.1"},
      {"https://user:pw@example.org:8443/a?b#c", "example.org"},
      {"https://[::1]:8443/ffmpeg.zip", "::1"},
      {"https://example.org?x=/y", "example.org"},
      {"https://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(install::url_host(c.url), c.host) << c.url;
}

TEST(InstallChecks, FixedDecimalsRoundTheBinaryValueHalfToEven) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0.5, 1, "0.5"},
      {0.46, 1, "0.5"},
      {0.25, 1, "0.2"},  // an exact tie goes to the even digit
      {0.75, 1, "0.8"},
      {0.35, 1, "0.3"},  // stored a little below 0.35
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {99.96, 1, "100.0"},
      {0.0, 1, "0.0"},
      {1234.5678, 1, "1234.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(install::fixed(c.value, c.decimals), c.text) << c.value;
}
