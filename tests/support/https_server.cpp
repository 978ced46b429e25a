/*
 * Runs the test server and the certificate maker as child processes. The certificates come first,
 * because the server is given their folder; the server then prints one line naming the port of
 * each listener, and the constructor returns once it has read them all. The URL and proxy methods
 * only join those ports to a host, and requests() reads the log file whose path the server was
 * given. The object owns the server process and ends it in its destructor.
 */
#include "tests/support/https_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

const std::string kSupportDir = TROVANE_TEST_SUPPORT_DIR;

// Starts `argv` with its standard output on a pipe; gives the child and the pipe's read end.
pid_t spawn(const std::vector<std::string>& argv, int* stdout_read) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries these actions out in the order they are added, so the pipe must be copied to
  // standard output before its own descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  // The pointers lead into `argv`, which must stay unchanged until the child has been started.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or read_line would never see the end of the pipe when
  // the child dies.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  *stdout_read = fds[0];
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended; only then is it tried again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gives -1, so it is not mistaken for one that ended with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first line the child writes, waiting at most `limit`.
std::string read_line(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  char c = 0;
  while (true) {
    // Worked out anew for each byte, so the limit covers the whole line rather than each read. The
    // check for zero or less comes before poll, which would take a negative time as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error("the HTTPS test server did not start in time");
    }
    // A read of 0 bytes means the child closed its output without finishing the line, which is
    // told apart from being slow.
    if (read(fd, &c, 1) != 1) throw std::runtime_error("the HTTPS test server ended at start");
    if (c == '\n') return line;
    line += c;
  }
}

std::uint16_t port_of(const std::string& line, const std::string& name) {
  // The leading space keeps "proxy" from matching inside "mitm_proxy", so each name needs a space
  // before it, the first one too. In "x main=4433 proxy=4434" the name "proxy" is found at 11 and
  // its digits start at 11 + 5 + 2 = 18; stoi stops at the first character that is no digit.
  const auto at = line.find(" " + name + "=");
  if (at == std::string::npos) throw std::runtime_error("no port " + name + " in: " + line);
  return static_cast<std::uint16_t>(std::stoi(line.substr(at + name.size() + 2)));
}

std::string on_port(const char* host, std::uint16_t port, const std::string& path) {
  return "https://" + std::string(host) + ":" + std::to_string(port) + path;
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& d) : dir(d) {
  int out = -1;
  const pid_t pid = spawn({"bash", kSupportDir + "/make_test_certificates.sh", dir.string()}, &out);
  close(out);
  if (wait_exit(pid) != 0) throw std::runtime_error("making the test certificates failed");
}

HttpsServer::HttpsServer() : dir_("trovane-https"), certificates_(dir_.path() / "certs") {
  std::filesystem::create_directories(serve_root());
  int out = -1;
  pid_ = spawn({"python3", kSupportDir + "/https_server.py", certificates_.dir.string(),
                serve_root().string(), (dir_.path() / "requests.log").string()},
               &out);
  // The destructor does not run for an object whose constructor throws, so the child and the pipe
  // have to be cleaned up here.
  try {
    const std::string line = read_line(out, std::chrono::seconds(30));
    main_port_ = port_of(line, "main");
    other_host_port_ = port_of(line, "other_host");
    unknown_ca_port_ = port_of(line, "unknown_ca");
    silent_port_ = port_of(line, "silent");
    trickle_port_ = port_of(line, "trickle");
    proxy_port_ = port_of(line, "proxy");
    mitm_proxy_port_ = port_of(line, "mitm_proxy");
    auth_proxy_port_ = port_of(line, "auth_proxy");
    basic_proxy_port_ = port_of(line, "basic_proxy");
    script_port_ = port_of(line, "script");
  } catch (...) {
    close(out);
    kill(pid_, SIGKILL);
    wait_exit(pid_);
    throw;
  }
  close(out);
}

HttpsServer::~HttpsServer() {
  kill(pid_, SIGTERM);
  // Waits until the process is gone, because the members, with the folder it works in, are
  // destroyed right after this.
  wait_exit(pid_);
}

std::string HttpsServer::url(const std::string& path_and_query) const {
  return on_port("localhost", main_port_, path_and_query);
}
std::string HttpsServer::url_by_address(const std::string& path_and_query) const {
  return on_port("127.0.0.1", main_port_, path_and_query);
}
std::string HttpsServer::other_host_url(const std::string& path_and_query) const {
  return on_port("localhost", other_host_port_, path_and_query);
}
std::string HttpsServer::unknown_ca_url(const std::string& path_and_query) const {
  return on_port("localhost", unknown_ca_port_, path_and_query);
}
std::string HttpsServer::silent_url(const std::string& path_and_query) const {
  return on_port("localhost", silent_port_, path_and_query);
}

std::string HttpsServer::trickle_url(const std::string& path_and_query) const {
  return on_port("localhost", trickle_port_, path_and_query);
}
std::string HttpsServer::proxy() const {
  return "http://127.0.0.1:" + std::to_string(proxy_port_);
}
std::string HttpsServer::mitm_proxy() const {
  return "http://127.0.0.1:" + std::to_string(mitm_proxy_port_);
}
std::string HttpsServer::auth_proxy() const {
  return "http://127.0.0.1:" + std::to_string(auth_proxy_port_);
}
std::string HttpsServer::basic_proxy() const {
  return "http://127.0.0.1:" + std::to_string(basic_proxy_port_);
}
std::string HttpsServer::proxy_script(const std::string& answer) const {
  std::string encoded;
  for (const char c : answer) {
    // What is not kept as it is becomes %XX, so that it cannot end or split the query: "PROXY a:1;
    // DIRECT" becomes "PROXY%20a:1%3B%20DIRECT". The casts keep bytes above 127 from turning
    // negative, which isalnum does not allow and which would print more than two digits.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-') {
      encoded += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      encoded += hex;
    }
  }
  return "http://127.0.0.1:" + std::to_string(script_port_) + "/pac?answer=" + encoded;
}
std::string HttpsServer::proxied_name_url(const std::string& path_and_query) const {
  return on_port("downloads.trovane.test", main_port_, path_and_query);
}
std::string HttpsServer::silent_proxy() const {
  return "http://127.0.0.1:" + std::to_string(silent_port_);
}

std::vector<std::string> HttpsServer::requests() const {
  std::ifstream in(dir_.path() / "requests.log", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> heads;
  // Each head ends with an empty line, which is left out of the result; the 4 skips it. A head
  // still being written has no such end yet and is not returned.
  for (std::size_t at = 0, end; (end = text.find("\r\n\r\n", at)) != std::string::npos;
       at = end + 4) {
    heads.push_back(text.substr(at, end - at));
  }
  return heads;
}

std::string HttpsServer::body(std::uint64_t size) {
  std::string bytes(size, '\0');
  // The pattern does not repeat in step with blocks of 256 or 4096 bytes, so a lost or shifted
  // block shows: byte 250 is 250, byte 251 is 0, byte 256 is 5.
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}
