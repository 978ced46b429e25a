// Why a version probe gave no version, as the report says it.
#include "analysis/probe_failure.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::ProcessEnd;

TEST(ProbeFailure, EachWayAProbeFails) {
  const struct {
    const char* name;
    platform::ProcessResult result;
    const char* reason;
  } cases[] = {
      {"a DLL missing",
       {static_cast<int>(0xC0000135u), "", "", ProcessEnd::exited},
       "a DLL it needs is missing (0xC0000135)"},
      {"another status of the system",
       {static_cast<int>(0xC0000005u), "", "", ProcessEnd::exited},
       "it was ended with status 0xC0000005"},
      {"a code of its own",
       {127, "", "not found", ProcessEnd::exited},
       "it ended with exit code 127"},
      {"success without a version line",
       {0, "usage: ...\n", "", ProcessEnd::exited},
       "it printed no version line"},
      {"not started: the system's message",
       {-1, "", "Access is denied.", ProcessEnd::failed},
       "Access is denied."},
      {"a failure without text", {-1, "", "", ProcessEnd::failed}, "it could not be started"},
      {"too slow", platform::timed_out_result(10s), "it did not answer within 10 s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(analysis::probe_failure(c.result, 10s), c.reason) << c.name;
  }
  EXPECT_EQ(analysis::probe_failure(platform::timed_out_result(250ms), 250ms),
            "it did not answer within 0.25 s");
}

TEST(ProbeFailure, SecondsAsTheReportWritesThem) {
  EXPECT_EQ(analysis::seconds_text(10s), "10");
  EXPECT_EQ(analysis::seconds_text(1500ms), "1.5");
  EXPECT_EQ(analysis::seconds_text(300ms), "0.3");
  EXPECT_EQ(analysis::seconds_text(1001ms), "1.001");
}

}  // namespace
