/*
 * Checks the reading and writing of Windows connection settings held as a binary value. One test
 * builds blobs by hand and compares the parsed fields; the other shortens or corrupts a blob, then
 * sends settings through the formatter and back through the parser.
 */
#include "platform/connection_settings.h"

#include <gtest/gtest.h>

namespace {

using platform::ProxySettings;

// A blob as Windows writes it: version, counter, flags, then the three texts.
std::string blob(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
                 const std::string& script, bool with_script = true) {
  std::string out;
  const auto dword = [&out](std::uint32_t v) {
    // Lowest byte first: a length of 10 is written as 0A 00 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  dword(0x46);
  dword(7);
  dword(flags);
  dword(static_cast<std::uint32_t>(proxy.size()));
  out += proxy;
  dword(static_cast<std::uint32_t>(bypass.size()));
  out += bypass;
  // Without the script its length is left out too, so the blob ends right after the bypass text
  // and must still parse.
  if (with_script) {
    dword(static_cast<std::uint32_t>(script.size()));
    out += script;
  }
  return out;
}

// In these cases 2 turns on the proxy with its bypass list, 4 the script and 8 auto-detection, so
// 9 is 8 + 1 and 15 has them all. Zero bytes after the last text are ignored.
TEST(ConnectionSettings, WhatEachFlagTurnsOn) {
  struct Case {
    std::string blob;
    ProxySettings settings;
  } cases[] = {
      // auto-detect, script, proxy, bypass
      {blob(1, "", "", ""), {false, "", "", ""}},
      {blob(9, "", "", ""), {true, "", "", ""}},
      {blob(3, "proxy:3128", "<local>", ""), {false, "", "proxy:3128", "<local>"}},
      // A proxy kept while switched off is no proxy.
      {blob(1, "proxy:3128", "<local>", ""), {false, "", "", ""}},
      {blob(5, "", "", "http://wpad/proxy.pac"), {false, "http://wpad/proxy.pac", "", ""}},
      {blob(15, "p:1", "x", "http://s/p.pac"), {true, "http://s/p.pac", "p:1", "x"}},
      {blob(3, "p:1", "", "", false), {false, "", "p:1", ""}},
      {blob(3, "p:1", "", "") + std::string(32, '\0'), {false, "", "p:1", ""}},
  };
  for (const auto& c : cases) {
    const auto parsed = platform::parse_connection_settings(c.blob);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->auto_detect, c.settings.auto_detect);
    EXPECT_EQ(parsed->script_url, c.settings.script_url);
    EXPECT_EQ(parsed->proxy, c.settings.proxy);
    EXPECT_EQ(parsed->bypass, c.settings.bypass);
  }
}

TEST(ConnectionSettings, ShortBlobsAreRefusedAndOwnBlobsReadBack) {
  const std::string whole = blob(3, "proxy:3128", "<local>", "");
  // The cuts fall inside the flags (11), inside the proxy length (15) and after 4 of the 10 proxy
  // characters (20).
  for (std::size_t size : {0u, 11u, 15u, 20u}) {
    EXPECT_FALSE(platform::parse_connection_settings(whole.substr(0, size))) << size;
  }
  // A length past the end.
  std::string lying = whole;
  // Byte 12 is the low byte of the proxy length, which goes from 10 to 127 in a blob of 41 bytes.
  lying[12] = '\x7F';
  EXPECT_FALSE(platform::parse_connection_settings(lying));

  const ProxySettings settings{true, "http://s/p.pac", "p:1", "<local>"};
  const auto back =
      platform::parse_connection_settings(platform::format_connection_settings(settings));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->script_url, settings.script_url);
  EXPECT_EQ(back->proxy, settings.proxy);
  EXPECT_EQ(back->bypass, settings.bypass);
  EXPECT_TRUE(back->auto_detect);
}

}  // namespace
