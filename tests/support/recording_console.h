// Standard output for tests: keeps the lines instead of printing them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/console.h"

class RecordingConsole : public platform::Console {
 public:
  void write_line(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
