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
// The managed copy on the PATH when a new Command Prompt runs another copy first: `shadow` is
// that copy's block, `remedies` the lines after the assessment.
Lines another_copy_first(const std::string& location, const Version& version, const Lines& shadow,
                         const Lines& remedies);
// The managed copy on the PATH when it does not start, with the block of another copy if any.
Lines not_working(const std::string& location, const std::string& reason, const Lines& shadow = {});
// The remedies for a copy that a new console runs first, found through the machine or user PATH.
Lines remove_from_machine_path(const std::string& folder);
Lines remove_from_user_path(const std::string& folder);
// The block about another copy that a new Command Prompt runs than the report names: after the
// outcome, or before the assessment when the managed copy is on the PATH.
Lines shadowed(const std::string& path, const std::string& reason,
               const Version& version = std::nullopt);

// A complete report: banner, "[*] Checking PATH...", `outcome`, "" and "Analysis complete.".
Lines analysis(const Lines& outcome);

// The five lines that open every run.
Lines banner(const std::string& title);

}  // namespace report

// `a` followed by `b`.
Lines operator+(Lines a, const Lines& b);
