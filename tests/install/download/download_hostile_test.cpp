// The download step against hostile servers and proxies. Each case runs in a child process of
// its own, so that a crash or a hang fails that case and not the suite: the child reports the
// step's result, its log, the archive left behind and how long the step took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/download/download_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;

using Lines = std::vector<std::string>;

constexpr auto kTimeout = std::chrono::seconds(2);
// Past this a case counts as hung; no case takes half of it.
constexpr auto kHang = std::chrono::seconds(30);
constexpr const char* kComplete = "[OK] Download complete";
constexpr const char* kTimedOut = "[X] Download timeout after 2 seconds";

enum class Proxy { none, tunnel, tunnel_upper_case, in_the_middle, silent };

struct HostileCase {
  const char* name = "";
  // On the main server; "{main}" stands for its "https://localhost:PORT".
  std::string path;
  Proxy proxy = Proxy::none;
  bool trickle = false;  // served by the server that sends each head a few bytes at a time
  bool result = false;
  Matcher<const Lines&> lines = ::testing::_;  // what the step logged after its first line
  std::optional<std::size_t> archive = std::nullopt;
  // The longest the step may take, where the case is about a time-out.
  std::optional<std::chrono::milliseconds> within = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) {
  return out << c.name;
}

constexpr const char* kUnsized = "    Downloaded: 0.0 MB";  // a piece, no length announced
const std::string k302 = "[X] Network error: HTTP Error 302: Found";
constexpr std::uint64_t MB = 1048576;
constexpr const char* kPlainHttp =
    "[X] Network error: refused to follow a redirect to a plain http:// address";

std::vector<HostileCase> cases() {
  const auto within_timeout = std::chrono::milliseconds(kTimeout) + std::chrono::seconds(1);
  const auto lines = [](auto... expected) -> Matcher<const Lines&> {
    return ElementsAre(expected...);
  };
  return {
      // A blank location is not followed: the 3xx is the final response.
      {.name = "BlankLocationWithBody", .path = "/redirect?to=&body=100", .lines = lines(k302)},
      {.name = "BlankLocationKeptAlive",
       .path = "/redirect?to=%20%20&body=100&keepalive",
       .lines = lines(k302)},
      {.name = "BlankLocationWithoutBody", .path = "/redirect?to=%20%20", .lines = lines(k302)},
      // A redirect away from https is refused before anything is sent there.
      {.name = "RedirectToPlainHttp",
       .path = "/redirect?to=http://127.0.0.1:9/bytes/10&body=100",
       .lines = lines(kPlainHttp)},
      {.name = "RedirectToPlainHttpInCapitals",
       .path = "/redirect?to=HTTP://localhost:9/bytes/10",
       .lines = lines(kPlainHttp)},
      // libcurl drains a redirect's body before it follows: that wait is bounded too.
      {.name = "StalledRedirectBody",
       .path = "/redirect?to={main}/bytes/10&length=100&stall=0&keepalive",
       .lines = lines(kTimedOut),
       .within = within_timeout},
      {.name = "RedirectBodyStalledHalfway",
       .path = "/redirect?to={main}/bytes/10&body=100&stall=40&keepalive",
       .lines = lines(kTimedOut),
       .within = within_timeout},
      // Through a CONNECT proxy the status, headers and length are the server's.
      {.name = "ProxyTunnelTo404",
       .path = "/status/404",
       .proxy = Proxy::tunnel_upper_case,
       .lines = lines("[X] Network error: HTTP Error 404: Not Found")},
      {.name = "ProxyTunnelWithLength",
       .path = "/bytes/" + std::to_string(12 * MB),
       .proxy = Proxy::tunnel,
       .result = true,
       .lines =
           lines("    Progress: 5.0 MB / 12.0 MB (42%)", "    Progress: 10.0 MB / 12.0 MB (83%)",
                 "    Progress: 12.0 MB / 12.0 MB (100%)", kComplete),
       .archive = 12 * MB},
      {.name = "ProxyTunnelShortBody",
       .path = "/bytes/" + std::to_string(3 * MB) + "?cut=1000000",
       .proxy = Proxy::tunnel,
       .lines = lines("[X] Download failed: the transfer ended after 1000000 of the 3145728 "
                      "bytes announced")},
      {.name = "ProxyInTheMiddleIsRefused",
       .path = "/bytes/100",
       .proxy = Proxy::in_the_middle,
       .lines = lines(AllOf(StartsWith("[X] Network error: "),
                            HasSubstr("unable to get local issuer certificate")))},
      // Connecting, the proxy's answer included, is bounded by the time-out as a whole.
      {.name = "ProxyThatNeverAnswers",
       .path = "/bytes/100",
       .proxy = Proxy::silent,
       .lines = lines(StartsWith("[X] Network error: Proxy CONNECT aborted due to timeout")),
       .within = within_timeout},
      // Framing: a chunked body ignores any length; two different lengths are no framing.
      {.name = "ChunkedWithLargerLength",
       .path = "/bytes/16484?chunked&length=999999",
       .result = true,
       .lines = lines(kUnsized, kUnsized, kUnsized, kComplete),
       .archive = 16484},
      {.name = "ChunkedWithSmallerLength",
       .path = "/bytes/16484?chunked&length=10",
       .result = true,
       .lines = lines(kUnsized, kUnsized, kUnsized, kComplete),
       .archive = 16484},
      {.name = "TwoDifferentLengths",
       .path = "/bytes/100?length=100&length2=50",
       .lines = lines("[X] Download failed: the response announces two different lengths: "
                      "'100' and '50'")},
      {.name = "SameLengthTwice",
       .path = "/bytes/100?length=100&length2=100",
       .result = true,
       .lines = lines("    Progress: 0.0 MB / 0.0 MB (100%)", kComplete),
       .archive = 100},
      // About 4 s for the head, never 2 s without a byte: alive.
      {.name = "TrickledHead",
       .path = "/bytes/100",
       .trickle = true,
       .result = true,
       .lines = lines("    Progress: 0.0 MB / 0.0 MB (100%)", kComplete),
       .archive = 100},
  };
}

struct Outcome {
  bool result = false;
  Lines log;
  std::optional<std::size_t> archive = std::nullopt;
  std::chrono::milliseconds took{0};
};

// The child's report, one item a line (log lines hold no line breaks).
std::string report(const Outcome& outcome) {
  std::ostringstream out;
  out << outcome.result << '\n'
      << outcome.took.count() << '\n'
      << (outcome.archive ? std::to_string(*outcome.archive) : "none") << '\n';
  for (const auto& line : outcome.log) out << line << '\n';
  return out.str();
}

Outcome parse_report(const std::string& text) {
  std::istringstream in(text);
  Outcome outcome;
  std::string line;
  std::getline(in, line);
  outcome.result = line == "1";
  std::getline(in, line);
  outcome.took = std::chrono::milliseconds(std::stoll(line));
  std::getline(in, line);
  if (line != "none") outcome.archive = std::stoull(line);
  while (std::getline(in, line)) outcome.log.push_back(line);
  return outcome;
}

void use_proxy(Proxy proxy, const HttpsServer& server) {
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  switch (proxy) {
    case Proxy::none:
      break;
    case Proxy::tunnel:
      setenv("https_proxy", server.proxy().c_str(), 1);
      break;
    case Proxy::tunnel_upper_case:
      setenv("HTTPS_PROXY", server.proxy().c_str(), 1);
      break;
    case Proxy::in_the_middle:
      setenv("https_proxy", server.mitm_proxy().c_str(), 1);
      break;
    case Proxy::silent:
      setenv("https_proxy", server.silent_proxy().c_str(), 1);
      break;
  }
}

class HostileServer : public DownloadTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  std::string url() const {
    const HostileCase& c = GetParam();
    std::string path = c.path;
    const std::string main = server().url("");
    for (auto at = path.find("{main}"); at != std::string::npos; at = path.find("{main}")) {
      path.replace(at, 6, main);
    }
    return c.trickle ? server().trickle_url(path) : server().url(path);
  }

  // In the child: the step, reported on `fd`.
  [[noreturn]] void run_child(int fd) {
    use_proxy(GetParam().proxy, server());
    auto settings = settings_for(url());
    settings.download_timeout = kTimeout;
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    outcome.result = download(settings);
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    outcome.log = log();
    if (archive_exists()) outcome.archive = archive_content().size();
    const std::string text = report(outcome);
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
      if (wrote <= 0) _exit(2);
      done += static_cast<std::size_t>(wrote);
    }
    _exit(0);  // no destructors: the test server belongs to the parent
  }

  // Runs the case in a child; fails the test when it crashes or hangs.
  std::optional<Outcome> run_in_child() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      run_child(fds[1]);
    }
    close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    bool hung = false;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        hung = true;
        break;
      }
      char buffer[4096];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (hung) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (hung) {
      ADD_FAILURE() << "the step hung";
      return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "the step crashed"
                    << (WIFSIGNALED(status) ? " with signal " + std::to_string(WTERMSIG(status))
                                            : std::string());
      return std::nullopt;
    }
    return parse_report(text);
  }
};

TEST_P(HostileServer, EndsCleanly) {
  const HostileCase& c = GetParam();
  const std::size_t requests_before = server().requests().size();
  const auto outcome = run_in_child();
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->log.empty());
  EXPECT_EQ(outcome->log.front(), "[*] Downloading FFmpeg... (may take several minutes)");
  EXPECT_THAT(Lines(outcome->log.begin() + 1, outcome->log.end()), c.lines);
  EXPECT_EQ(outcome->result, c.result);
  // True only with the archive on disk holding every byte received; false leaves none.
  EXPECT_EQ(outcome->archive, c.result ? c.archive : std::nullopt);
  if (c.within) {
    EXPECT_LE(outcome->took, *c.within);
  }
  if (c.proxy != Proxy::none && c.proxy != Proxy::silent) {
    const auto requests = server().requests();
    EXPECT_THAT(
        Lines(requests.begin() + static_cast<std::ptrdiff_t>(requests_before), requests.end()),
        Contains(StartsWith("CONNECT localhost:")));
  }
}

INSTANTIATE_TEST_SUITE_P(Download, HostileServer, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
