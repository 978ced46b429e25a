// The log lines of one status analysis, as the tool must write them, for tests that check a
// whole log.
#pragma once

#include <optional>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;
using Version = std::optional<std::string>;

namespace report {

// The lines of one outcome, between "[*] Checking PATH..." and the closing empty line.
Lines installed(const std::string& location, const Version& version);
Lines external(const std::string& location, const Version& version);
Lines found_not_configured(const Version& version);
Lines not_installed();
// The block that follows an outcome when a new Command Prompt runs another copy than it names.
Lines shadowed(const std::string& path, const std::string& reason);

// A complete report: banner, "[*] Checking PATH...", `outcome`, "" and "Analysis complete.".
Lines analysis(const Lines& outcome);

// The five lines that open every run.
Lines banner(const std::string& title);

}  // namespace report

// `a` followed by `b`.
Lines operator+(Lines a, const Lines& b);
