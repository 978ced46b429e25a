// The real POSIX pieces: the child runner, the TCP probe and the console.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/error.h"
#include "platform/posix/child_process.h"
#include "platform/posix/output_text.h"
#include "platform/posix/stdout_console.h"
#include "platform/posix/tcp_probe.h"
#include "platform/posix/unique_fd.h"

namespace {

using namespace std::chrono_literals;
using platform::posix::run_child;
using platform::posix::UniqueFd;
using Clock = std::chrono::steady_clock;

// Hands the script to sh -c, so one line can shape the outputs, the exit code and the way the
// child ends. The 5 s default guards against a hang; tests of the limit pass their own.
platform::ProcessResult shell(const std::string& script, std::chrono::milliseconds limit = 5s) {
  return run_child({"/bin/sh", "-c", script}, limit);
}

TEST(ChildProcess, GivesExitCodeAndBothOutputs) {
  const auto result = shell("echo out; echo err >&2; exit 3");
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err\n");
  // $$ is the shell's own process id, so the child dies by signal 9, reported as shells do: 128 +
  // 9 = 137.
  const auto killed = shell("kill -9 $$");
  EXPECT_EQ(killed.exit_code, 128 + 9);
}

// 1048576 bytes are more than a pipe holds by default, so the child blocks on an output that
// nobody reads.
TEST(ChildProcess, DrainsAMegabyteOnEachOutputWithoutHanging) {
  // Standard error first: a runner that read only standard output would wait forever.
  const auto result =
      shell("head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o");
  EXPECT_EQ(result.exit_code, 0) << result.err.substr(0, 200);
  EXPECT_EQ(result.out, std::string(1048576, 'o'));
  EXPECT_EQ(result.err, std::string(1048576, 'e'));
}

TEST(ChildProcess, NormalisesLineEnds) {
  // CRLF and a lone CR each become one LF: the CR after b turns into a line break, and the final
  // CRLF leaves an empty line. The second text has no line break at its end and gets none.
  const auto result = shell("printf 'a\\r\\nb\\rc\\n\\r\\n'; printf 'x\\ry' >&2");
  EXPECT_EQ(result.out, "a\nb\nc\n\n");
  EXPECT_EQ(result.err, "x\ny");
}

TEST(ChildProcess, OutputThatIsNotUtf8FailsTheRun) {
  // Octal 351 is 0xE9, which in UTF-8 needs continuation bytes after it. It follows c, a and f,
  // hence offset 3.
  const auto result = shell("printf 'ok\\n'; printf 'caf\\351' >&2");
  EXPECT_EQ(result.exit_code, -1);
  // The good text on standard output is dropped too, so a caller never gets half a result.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "the program's standard error is not valid UTF-8 text (byte 0xE9 at offset 3)");
  EXPECT_EQ(shell("printf 'caf\\303\\251 \\360\\237\\216\\254'").out, "café 🎬");
}

TEST(ChildProcess, KillsAChildThatRunsPastTheLimit) {
  const auto start = Clock::now();
  const auto result = shell("echo started; sleep 30", 300ms);
  // Far below the 30 s sleep, yet with room for a slow machine: the child was stopped and not
  // waited for.
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(result.exit_code, -1);
  // What the child wrote before the limit is discarded, and err holds the runner's own message.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "the program did not end within 300 ms and was stopped");
}

TEST(ChildProcess, AGrandchildHoldingTheOutputIsStoppedToo) {
  const auto start = Clock::now();
  // The shell ends at once, but the background sleep inherited the outputs and keeps the pipes
  // open. A runner that waited for end of file with no limit would sit there for 30 s.
  const auto result = shell("sleep 30 & echo parent done", 300ms);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(result.exit_code, -1);
}

TEST(ChildProcess, AMissingProgramFails) {
  // Failing to start is a result and not an exception, for a missing file and for the empty
  // command alike.
  const auto result = run_child({"/no/such/program", "-version"}, 1s);
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "cannot start /no/such/program: No such file or directory");
  EXPECT_EQ(run_child({}, 1s).exit_code, -1);
}

TEST(OutputText, FindsTheFirstByteThatIsNotUtf8) {
  struct Case {
    std::string bytes;
    // The offset where the bad sequence starts, not that of the byte that breaks it: \xE2\x28\xA1
    // gives 0 although \x28 at offset 1 is the wrong one.
    std::optional<std::size_t> bad;
  } cases[] = {
      {"", std::nullopt},
      {"plain ascii", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC", std::nullopt},  // é € 🎬
      {"\xF4\x8F\xBF\xBF", std::nullopt},                      // U+10FFFF
      {"a\xFF", 1},
      {"a\xC3", 1},             // cut short
      {"\xC0\xAF", 0},          // overlong "/"
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"ok\xE2\x82", 2},        // cut short
      {"\xE2\x28\xA1", 0},      // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::posix::invalid_utf8_at(c.bytes), c.bad) << c.bytes;
  }
}

// A socket listening on 127.0.0.1 and its port.
UniqueFd listen_locally(std::uint16_t& port, int backlog = 4) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The port stays 0, so bind() lets the system choose a free one and getsockname() below tells
  // which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // one.
  EXPECT_EQ(bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(listen(fd.get(), backlog), 0);
  EXPECT_EQ(getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  port = ntohs(address.sin_port);
  return fd;
}

TEST(TcpProbe, ConnectsToAListeningSocket) {
  std::uint16_t port = 0;
  // Has to stay in a variable, since the socket closes with its UniqueFd. No accept() is needed:
  // the system completes the handshake from the queue.
  const UniqueFd listener = listen_locally(port);
  platform::posix::TcpProbe probe;
  EXPECT_NO_THROW(probe.connect("127.0.0.1", port, 1s));
  // localhost may resolve to an IPv6 address first, where this socket does not listen; the probe
  // then has to go on to the IPv4 one.
  EXPECT_NO_THROW(probe.connect("localhost", port, 1s));
}

TEST(TcpProbe, ARefusedPortIsASocketError) {
  std::uint16_t port = 0;
  listen_locally(port);  // closed again at once: nothing listens there now
  platform::posix::TcpProbe probe;
  try {
    probe.connect("127.0.0.1", port, 1s);
    ADD_FAILURE() << "connected";
  } catch (const platform::SocketError& e) {
    EXPECT_EQ(std::string(e.what()),
              "connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
  }
}

TEST(TcpProbe, EachAttemptIsBoundedByItsTimeOut) {
  // A full accept queue drops further handshakes, so the probe's attempt never completes.
  std::uint16_t port = 0;
  // On Linux a backlog of 0 still leaves room for one waiting connection, which queued takes up
  // below.
  const UniqueFd listener = listen_locally(port, 0);
  const UniqueFd queued(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Has to stop the test on failure: with room left in the queue, the probe would connect.
  ASSERT_EQ(::connect(queued.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  platform::posix::TcpProbe probe;
  const auto start = Clock::now();
  try {
    probe.connect("127.0.0.1", port, 300ms);
    ADD_FAILURE() << "connected";
  } catch (const platform::SocketError& e) {
    EXPECT_EQ(std::string(e.what()),
              "connect to 127.0.0.1:" + std::to_string(port) + ": Connection timed out");
  }
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
}

TEST(TcpProbe, ANameThatDoesNotResolveIsASocketError) {
  platform::posix::TcpProbe probe;
  try {
    // The .invalid domain is reserved for names that never resolve, so this fails with or without
    // a network. The end of the message is the resolver's text and is not compared.
    probe.connect("no-such-host.invalid", 443, 1s);
    ADD_FAILURE() << "connected";
  } catch (const platform::SocketError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot resolve no-such-host.invalid: "))
        << e.what();
  }
}

// Runs `body` with standard output redirected to the write end of a new pipe.
template <typename Body>
void with_stdout_pipe(bool keep_reader, Body body) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd reader(fds[0]), writer(fds[1]);
  // Text still in the stdio buffer would otherwise be flushed into the pipe and mix with what body
  // writes.
  fflush(stdout);
  UniqueFd saved(dup(STDOUT_FILENO));
  dup2(writer.get(), STDOUT_FILENO);
  // Leaves standard output as the one write end, so putting the old output back also closes the
  // pipe for writing.
  writer.reset();
  // Closed before body runs, so its first write already meets a broken pipe.
  if (!keep_reader) reader.reset();
  body(reader);
  // body has to return normally: an exception would skip this line and leave standard output on
  // the pipe.
  dup2(saved.get(), STDOUT_FILENO);
}

TEST(StdoutConsole, WritesLines) {
  with_stdout_pipe(true, [](UniqueFd& reader) {
    platform::posix::StdoutConsole().write_line("Warning: something");
    char buffer[64] = {};
    // 18 characters and the line break make 19. The buffer is zeroed and its last byte held back,
    // so it stays terminated.
    EXPECT_EQ(read(reader.get(), buffer, sizeof buffer - 1), 19);
    EXPECT_EQ(std::string(buffer), "Warning: something\n");
  });
}

TEST(StdoutConsole, ABrokenOrClosedOutputIsIgnored) {
  // Without care the broken pipe's SIGPIPE would end this test program.
  with_stdout_pipe(false, [](UniqueFd&) {
    platform::posix::StdoutConsole().write_line("Warning: nobody reads this");
  });
  // Buffered test output has to leave while descriptor 1 is still open.
  fflush(stdout);
  UniqueFd saved(dup(STDOUT_FILENO));
  close(STDOUT_FILENO);
  // Descriptor 1 does not exist at this point. The test passes if nothing is thrown and the
  // process lives on.
  platform::posix::StdoutConsole().write_line("Warning: no standard output");
  dup2(saved.get(), STDOUT_FILENO);
}

}  // namespace
