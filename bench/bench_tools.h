// Small tools that every benchmark uses: commands, clocks, medians and the peak memory.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs a command line through the shell and gives its standard output; throws when it cannot
// start or ends with a failure, with the command and its output.
std::string run_command(const std::string& command);

double seconds_since(std::chrono::steady_clock::time_point start);

double median(std::vector<double> values);

// The peak resident memory of this process so far, in KB.
long peak_resident_kb();
