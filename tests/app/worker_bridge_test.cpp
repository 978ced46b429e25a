// The busy state and the worker bridge, driven by small pipelines of the tests' own: the order
// and waiting rules between the worker and the GUI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/emulated_app.h"

namespace {

using namespace std::chrono_literals;

class WorkerBridge : public ::testing::Test {
 protected:
  // The application after its first analysis, idle.
  Trovane& started() {
    Trovane& app = env.start();
    env.window.run_pending();
    EXPECT_EQ(env.window.log.back(), "Analysis complete.");
    return app;
  }

  // Starts `pipeline` as the worker; the future is ready when it has returned.
  std::future<void> start_worker(Trovane& app, std::function<void()> pipeline) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    app._start_processing([pipeline = std::move(pipeline), done] {
      pipeline();
      done->set_value();
    });
    return finished;
  }

  // Runs the GUI queue until the worker has returned.
  bool run_until_returned(std::future<void>& worker) {
    const auto returned = [&] { return worker.wait_for(0ms) == std::future_status::ready; };
    // The queue is looked at in short turns: the worker's return queues nothing to wake it.
    for (int turn = 0; turn < 1500 && !returned(); ++turn) env.window.run_until(returned, 20ms);
    return returned();
  }

  std::size_t count(const std::string& line, std::size_t from = 0) const {
    const auto& log = env.window.log;
    return static_cast<std::size_t>(
        std::count(log.begin() + static_cast<long>(from), log.end(), line));
  }

  EmulatedApp env;
};

TEST_F(WorkerBridge, EnteringTheBusyStateDisablesTheButtonsAndStartsTheProgress) {
  Trovane& app = started();
  std::atomic<bool> buttons_off{false};
  std::atomic<bool> progress_on{false};
  auto worker = start_worker(app, [&] {
    buttons_off = !env.window.buttons_enabled;
    progress_on = env.window.progress_running;
  });
  EXPECT_TRUE(app.is_processing);
  ASSERT_EQ(worker.wait_for(10s), std::future_status::ready) << "the handler does not wait";
  EXPECT_TRUE(buttons_off);
  EXPECT_TRUE(progress_on);
  env.window.run_pending();
  EXPECT_TRUE(app.is_processing) << "only _finish_processing ends the busy state";
}

TEST_F(WorkerBridge, AWorkerLineIsOnScreenBeforeTheWorkerGoesOn) {
  Trovane& app = started();
  const std::size_t before = env.window.log.size();
  std::vector<std::size_t> seen;  // the log's length each time _log returned
  auto worker = start_worker(app, [&] {
    for (const char* line : {"[*] one", "", "[OK] three"}) {
      app._log(line);
      seen.push_back(env.window.log.size() - before);
    }
  });
  ASSERT_TRUE(run_until_returned(worker));
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(env.window.log_text(before), "[*] one\n\n[OK] three\n");
}

TEST_F(WorkerBridge, AWorkerQuestionIsAskedOnTheGuiThreadWhileTheWorkerWaits) {
  Trovane& app = started();
  env.window.answers = {true, false};
  std::vector<bool> answers;
  auto worker = start_worker(app, [&] {
    answers.push_back(app._ask_yes_no("Confirm Deletion", "first"));
    answers.push_back(app._ask_yes_no("Confirm Deletion", "second"));
  });
  // Nothing is asked until the GUI thread runs, and the worker waits for it.
  EXPECT_EQ(worker.wait_for(100ms), std::future_status::timeout);
  EXPECT_TRUE(env.window.questions.empty());
  ASSERT_TRUE(run_until_returned(worker));
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  ASSERT_EQ(env.window.questions.size(), 2u);
  EXPECT_EQ(env.window.questions[0].title, "Confirm Deletion");
  EXPECT_EQ(env.window.questions[1].text, "second");
  EXPECT_FALSE(env.window.questions[0].buttons_enabled) << "asked while busy";
}

TEST_F(WorkerBridge, ScheduledCallsRunInOrderBehindPendingWorkAndEndTheBusyState) {
  Trovane& app = started();
  const std::size_t before = env.window.log.size();
  env.window.call_later(0ms, [&] { app._log("pending"); });
  auto worker = start_worker(app, [&] {
    app._schedule(&Trovane::_analyze_status);
    app._schedule(&Trovane::_finish_processing);
  });
  ASSERT_EQ(worker.wait_for(10s), std::future_status::ready)
      << "the worker does not wait for its scheduled calls";
  EXPECT_TRUE(app.is_processing);
  env.window.buttons_enabled_at_status.clear();
  env.window.run_pending();

  ASSERT_GT(env.window.log.size(), before);
  EXPECT_EQ(env.window.log[before], "pending");
  EXPECT_EQ(count("Analysis complete.", before), 1u);
  EXPECT_EQ(env.window.log.back(), "Analysis complete.");
  // The fresh report was written while the buttons were still disabled; they came back after.
  EXPECT_EQ(env.window.buttons_enabled_at_status, std::vector<bool>{false});
  EXPECT_FALSE(app.is_processing);
  EXPECT_TRUE(env.window.buttons_enabled);
  EXPECT_FALSE(env.window.progress_running);
}

TEST_F(WorkerBridge, RequestsAfterTheWindowIsGoneAreDropped) {
  Trovane& app = started();
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<bool> answer{true};
  auto worker = start_worker(app, [&, opened] {
    opened.wait();
    app._log("late line");
    answer = app._ask_yes_no("Confirm Deletion", "late question");
    app._schedule(&Trovane::_finish_processing);
  });
  env.window.answers = {true};
  env.window.commands.close_request();  // "Confirm Close": Yes
  ASSERT_TRUE(env.window.destroyed);
  gate.set_value();
  ASSERT_EQ(worker.wait_for(10s), std::future_status::ready) << "the worker was kept waiting";
  env.window.run_pending();
  EXPECT_EQ(count("late line"), 0u);
  EXPECT_FALSE(answer);
  ASSERT_EQ(env.window.questions.size(), 1u);
  EXPECT_EQ(env.window.questions[0].title, "Confirm Close");
  EXPECT_TRUE(app.is_processing);
}

TEST_F(WorkerBridge, AFailureThatEscapesAPipelineEndsOnlyItsWorker) {
  Trovane& app = started();
  std::promise<void> thrown;
  auto done = thrown.get_future();
  app._start_processing([&] {
    thrown.set_value();
    throw std::runtime_error("escaped");
  });
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  env.window.commands.refresh();  // the process and the GUI thread go on
  EXPECT_EQ(env.window.log.back(), "Analysis complete.");
}

TEST_F(WorkerBridge, RefreshStatusRunsACompleteAnalysisAtOnce) {
  started();
  const std::size_t before = env.window.log.size();
  env.window.commands.refresh();
  // No event loop ran: the report was written inside the click.
  const std::vector<std::string> first(env.window.log.begin(),
                                       env.window.log.begin() + static_cast<long>(before));
  const std::vector<std::string> second(env.window.log.begin() + static_cast<long>(before),
                                        env.window.log.end());
  EXPECT_EQ(second, first) << "the same report appended below the first";
  EXPECT_EQ(env.window.status_text, "Not Installed");
}

}  // namespace
