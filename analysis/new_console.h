// What a new Command Prompt, opened from Explorer, runs when the user types a program's name:
// the environment that Windows builds for it from the account and the two Environment keys,
// and the search by which cmd finds the program. Pure: the caller reads the registry, the
// account and the files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment_variables.h"
#include "platform/new_process_environment.h"

namespace analysis {

using platform::EnvironmentValue;
using platform::PathSource;
using ConsoleFolder = platform::PathFolder;

struct NewConsole {
  std::string start_folder;             // the user's profile folder; "" when unknown
  std::vector<ConsoleFolder> path;      // the machine's entries, then the user's
  std::vector<std::string> extensions;  // PATHEXT in order, as written (".EXE")
};

inline constexpr std::string_view kDefaultPathext =
    ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";

// The environment of a new process as Windows builds it at log-on
// (platform::new_process_environment): its Path, the profile folder it starts in and its
// PATHEXT.
NewConsole new_console(const platform::Variables& account,
                       const std::vector<EnvironmentValue>& machine,
                       const std::vector<EnvironmentValue>& user);

// `path` made absolute as Windows makes it for a process whose current folder is
// `current_folder`: "x" and "\x" and "C:x" are taken from there; absolute paths stay.
std::string absolute_path(std::string_view path, std::string_view current_folder);

struct ConsoleHit {
  std::string path;                  // the file that runs, absolute, its extension in lower case
  std::string reason;                // why a new console reaches it first, in the report's words
  std::optional<PathSource> source;  // the PATH whose entry led to it; absent: the start folder
};

// The file that typing `name` (without extension) runs: the start folder first, then each PATH
// folder, each tried with the PATHEXT extensions in order; absent when none is a file.
// `searched` is the PATH through which the tool's own search (the user's entries first) found
// its copy, absent when it found none: the machine PATH is only blamed for coming first when it
// holds the file and the user PATH held the search's copy.
std::optional<ConsoleHit> find_program(const NewConsole& console, std::string_view name,
                                       const std::function<bool(const std::string&)>& is_file,
                                       std::optional<PathSource> searched);

// What the user can do so that a new console runs the copy in `reported_folder` (absolute)
// rather than `other`: take the folder that leads to `other` off its PATH, or delete it; only
// the latter when it lies in the start folder or beside the reported copy.
std::vector<std::string> other_copy_remedies(const ConsoleHit& other,
                                             std::string_view reported_folder);

}  // namespace analysis
