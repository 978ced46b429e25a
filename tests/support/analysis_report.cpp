/*
 * Builds the expected log of a status analysis from literal lines, so a changed word or space in
 * the tool's output shows up as a difference. An outcome function gives the middle part, joined
 * with operator+ from the lines about the copy found, an optional block about another copy, and
 * the assessment. analysis() then puts the banner before it and the closing lines after it.
 */
#include "tests/support/analysis_report.h"

namespace report {

Lines banner(const std::string& title) {
  // The parentheses matter: with braces this would be a string of two characters instead of 50
  // equals signs.
  const std::string rule(50, '=');
  return {"", rule, "  " + title, rule, ""};
}

namespace {

// Ends without an empty line, because the blocks that callers append bring their own. An unset
// version leaves its line out altogether.
Lines found_in_path(const std::string& location, const Version& version) {
  Lines lines{"[OK] FFmpeg found in PATH", "    Location: " + location};
  if (version) lines.push_back("    " + *version);
  return lines;
}

}  // namespace

Lines installed(const std::string& location, const Version& version) {
  return found_in_path(location, version) + Lines{"", "[Assessment] FFmpeg is properly installed.",
                                                  "  - You can continue using as is",
                                                  "  - Or update to the latest version"};
}

Lines another_copy_first(const std::string& location, const Version& version, const Lines& shadow,
                         const Lines& remedies) {
  // `shadow` opens with its own empty line when it comes from shadowed(), so none is added before
  // it. The remedies follow the assessment directly.
  return found_in_path(location, version) + shadow +
         Lines{"",
               "[Assessment] FFmpeg is installed, but a new Command Prompt runs another copy "
               "first."} +
         remedies;
}

Lines not_working(const std::string& location, const std::string& reason, const Lines& shadow) {
  // No version is passed, so that line is absent from this report. An empty `shadow` adds nothing.
  return found_in_path(location, std::nullopt) + Lines{"", "[!] FFmpeg does not start: " + reason} +
         shadow +
         Lines{"", "[Assessment] FFmpeg is installed but does not start.",
               "  - Click 'Install / Update' to repair it"};
}

Lines remove_from_machine_path(const std::string& folder) {
  return {"  - Remove " + folder + " from the machine PATH (needs administrator rights)",
          "  - Or delete that copy"};
}

Lines remove_from_user_path(const std::string& folder) {
  return {"  - Remove " + folder + " from the user PATH", "  - Or delete that copy"};
}

Lines external(const std::string& location, const Version& version) {
  Lines lines{"[*] FFmpeg found in PATH", "    Location: " + location};
  if (version) lines.push_back("    " + *version);
  return lines + Lines{"",
                       "[!] This installation is NOT at C:\\ffmpeg",
                       "[!] This tool only manages C:\\ffmpeg installations",
                       "",
                       "[Assessment] FFmpeg installed, but not managed by this tool.",
                       "  - Click 'Install / Update' to install at C:\\ffmpeg"};
}

Lines found_not_configured(const Version& version) {
  Lines lines{"[X] FFmpeg not found in PATH", "", "[*] Checking default installation directory...",
              "    C:\\ffmpeg\\bin ... Found", ""};
  // The version brings its own empty line: with it the log reads "Found", empty, version, empty,
  // assessment; without it a single empty line stands between "Found" and the assessment.
  if (version) lines = lines + Lines{"[*] Version: " + *version, ""};
  return lines + Lines{"[Assessment] FFmpeg found at C:\\ffmpeg but PATH is not configured.",
                       "  - Click 'Install / Update' to configure PATH"};
}

Lines not_installed() {
  return {"[X] FFmpeg not found in PATH",
          "",
          "[*] Checking default installation directory...",
          "    C:\\ffmpeg\\bin ... Not found",
          "",
          "[Assessment] FFmpeg not found.",
          "  - Click 'Install / Update' to install"};
}

Lines shadowed(const std::string& path, const std::string& reason, const Version& version) {
  // Opens with an empty line and ends without one, so it fits both before an assessment and at the
  // end of an outcome, where analysis() adds the next empty line.
  Lines lines{"", "[!] A new Command Prompt runs another copy first: " + path,
              "    (" + reason + ")"};
  if (version) lines.push_back("    " + *version);
  return lines;
}

Lines analysis(const Lines& outcome) {
  // Five banner lines, one line for the check, the outcome and two closing lines: not_installed()
  // has 7 lines, which makes a log of 15.
  return banner("FFmpeg Status Analysis") + Lines{"[*] Checking PATH..."} + outcome +
         Lines{"", "Analysis complete."};
}

}  // namespace report

// Stands outside the namespace because Lines is only an alias of a standard type:
// argument-dependent lookup would not search `report`, and tests could not write a + b
// unqualified. Taking `a` by value leaves the caller's lines unchanged and lets a chain of sums
// reuse its temporaries.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
