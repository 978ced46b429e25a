// A real HTTPS server on 127.0.0.1 for tests, with a CA and certificates made for the run
// (tests/support/https_server.py does the serving, make_test_certificates.sh the certificates).
//
// How a test uses it:
//   HttpsServer server;                                  // starts, waits until it listens
//   write a file to server.serve_root() / "ffmpeg.zip";  // then fetch it from
//   server.url("/files/ffmpeg.zip")                      // "https://localhost:PORT/files/..."
//   settings.download_url = ...; settings.ca_bundle = server.ca_file();
// Scripted answers: "/bytes/N" (N pattern bytes, see body()), "/status/404",
// "/redirect?to=URL&body=N", "/loop" (redirects for ever), and the query options of
// https_server.py ("?length=none", "?chunked", "?cut=M", "?stall=M", "?length=12abc",
// "?length2=7", "?keepalive", "?rate=N" (N bytes a second per connection), ...), which apply to
// "/files/NAME" and "/redirect" too. Two HTTP proxies on 127.0.0.1 take CONNECT: proxy() tunnels to
// the server asked for, mitm_proxy() plays the server itself with a certificate from a CA nobody
// trusts. The server stops when the object goes; one server may serve a whole test suite.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

// The certificates of one run, made in `dir` by make_test_certificates.sh.
struct TestCertificates {
  explicit TestCertificates(const std::filesystem::path& dir);

  std::filesystem::path dir;
  std::filesystem::path ca() const { return dir / "ca.pem"; }  // the CA the tests trust
  std::filesystem::path unknown_ca() const { return dir / "unknown-ca.pem"; }
  // "localhost" and 127.0.0.1, signed by ca().
  std::filesystem::path server_cert() const { return dir / "server.pem"; }
  std::filesystem::path server_key() const { return dir / "server.key"; }
};

class HttpsServer {
 public:
  HttpsServer();
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // "https://localhost:PORT" + path_and_query, on the server whose certificate fits.
  std::string url(const std::string& path_and_query) const;
  // The same path on the 127.0.0.1 name, which the certificate covers as well.
  std::string url_by_address(const std::string& path_and_query) const;
  // The same path on a server whose certificate names another host.
  std::string other_host_url(const std::string& path_and_query) const;
  // The same path on a server whose certificate comes from a CA nobody trusts.
  std::string unknown_ca_url(const std::string& path_and_query) const;
  // A port that accepts TCP connections and never answers.
  std::string silent_url(const std::string& path_and_query) const;
  // The same path on a server that sends each response head a few raw bytes at a time, 100 ms
  // apart (about 4 s for a whole head).
  std::string trickle_url(const std::string& path_and_query) const;
  // "http://127.0.0.1:PORT" of the tunnelling proxy and of the one in the middle.
  std::string proxy() const;
  std::string mitm_proxy() const;
  // The silent port as a proxy: it takes the connection and never answers CONNECT.
  std::string silent_proxy() const;
  // "http://127.0.0.1:PORT" of a proxy that answers every CONNECT with 407 (Negotiate, NTLM).
  std::string auth_proxy() const;
  // "http://127.0.0.1:PORT" of a tunnelling proxy that asks for Basic (and only Basic) until a
  // CONNECT carries credentials, whichever they are.
  std::string basic_proxy() const;
  // "http://127.0.0.1:PORT/pac?answer=..." of a proxy script that returns `answer` for every
  // address.
  std::string proxy_script(const std::string& answer) const;
  // The path on main under "downloads.trovane.test", a name that only the proxies know (they
  // take it to main); the certificate covers it.
  std::string proxied_name_url(const std::string& path_and_query) const;

  const TestCertificates& certificates() const { return certificates_; }
  std::filesystem::path ca_file() const { return certificates_.ca(); }
  // Files put here are served under "/files/NAME".
  std::filesystem::path serve_root() const { return dir_.path() / "www"; }

  // The heads of the requests received so far ("GET /bytes/10 HTTP/1.1\r\nHost: ..."), in order.
  std::vector<std::string> requests() const;

  // The body of "/bytes/N": byte i is i % 251.
  static std::string body(std::uint64_t size);

 private:
  TempDir dir_;
  TestCertificates certificates_;
  pid_t pid_ = -1;
  std::uint16_t main_port_ = 0;
  std::uint16_t other_host_port_ = 0;
  std::uint16_t unknown_ca_port_ = 0;
  std::uint16_t silent_port_ = 0;
  std::uint16_t trickle_port_ = 0;
  std::uint16_t proxy_port_ = 0;
  std::uint16_t mitm_proxy_port_ = 0;
  std::uint16_t auth_proxy_port_ = 0;
  std::uint16_t basic_proxy_port_ = 0;
  std::uint16_t script_port_ = 0;
};
