// A Trovane on a fresh emulated Windows in a temporary folder, with a fake window, standard
// output recorded and a network probe that answers as told.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/trovane.h"
#include "platform/emulated/emulated_windows.h"
#include "tests/support/fake_window.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"

// Records each connection attempt; `outcome` decides it (nothing thrown: connected).
class FakeNetworkProbe : public platform::NetworkProbe {
 public:
  struct Attempt {
    std::string host;
    std::uint16_t port;
    std::chrono::milliseconds per_attempt;
  };
  std::function<void(const std::string& host)> outcome;

  void connect(const std::string& host, std::uint16_t port,
               std::chrono::milliseconds per_attempt) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      attempts_.push_back({host, port, per_attempt});
    }
    if (outcome) outcome(host);
  }
  std::vector<Attempt> attempts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Attempt> attempts_;
};

class EmulatedApp {
 public:
  EmulatedApp() : windows(dir.path() / "windows") {}

  // The emulated machine's interfaces, with standard output and the probe replaced.
  platform::System system() {
    return {windows.registry(), windows.broadcast(), windows.stores(), windows.processes(),
            windows.files(),    network,             console};
  }

  // Settings for tests: no CA bundle unless given, a short time-out for child processes.
  static Trovane::Settings test_settings() {
    Trovane::Settings settings;
    settings.ca_bundle.reset();
    return settings;
  }

  // Creates the application object (its first analysis is queued, not yet run).
  Trovane& start(Trovane::Settings settings = test_settings()) {
    app = std::make_unique<Trovane>(window, system(), std::move(settings));
    return *app;
  }

  // Runs the GUI queue until the busy state has ended (after a confirmed command).
  bool run_until_idle(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    return window.run_until([this] { return !app->is_processing; }, limit);
  }

  TempDir dir;
  platform::emulated::EmulatedWindows windows;
  FakeWindow window;
  RecordingConsole console;
  FakeNetworkProbe network;
  std::unique_ptr<Trovane> app;
};
