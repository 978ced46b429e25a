#include "platform/emulated/emulated_processes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/emulated/system_message.h"
#include "platform/posix/child_process.h"
#include "platform/posix/unique_fd.h"
#include "platform/winpath.h"

namespace platform::emulated {
namespace {

namespace wp = platform::winpath;

bool names_a_path(const std::string& program) {
  return program.find_first_of("\\/") != std::string::npos || !wp::drive(program).empty() ||
         (program.size() >= 2 && program[1] == ':');
}

bool is_host_file(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program's file name with ".exe" added when it has no extension.
std::string with_extension(const std::string& program) {
  const auto name_start = program.find_last_of("\\/:");
  const auto name = name_start == std::string::npos ? program : program.substr(name_start + 1);
  return name.find('.') == std::string::npos ? program + ".exe" : program;
}

// The "#!" line of a script: the interpreter and at most one argument, as the host kernel
// reads it. Throws Error(bad_exe_format) for any other file.
std::vector<std::string> interpreter_of(const std::filesystem::path& program) {
  posix::UniqueFd fd(open(program.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw error_of_errno(errno);
  char head[256];
  ssize_t size;
  while ((size = read(fd.get(), head, sizeof head)) < 0 && errno == EINTR) {
  }
  if (size < 0) throw error_of_errno(errno);
  std::string_view line(head, static_cast<std::size_t>(size));
  if (!line.starts_with("#!")) throw error_of(WinError::bad_exe_format);
  line.remove_prefix(2);
  line = line.substr(0, line.find('\n'));
  line = wp::trim(line);
  const auto space = line.find_first_of(" \t");
  std::vector<std::string> command{std::string(line.substr(0, space))};
  if (space != std::string_view::npos) command.emplace_back(wp::trim(line.substr(space)));
  if (command[0].empty()) throw error_of(WinError::bad_exe_format);
  if (!is_host_file(std::filesystem::path(command[0]))) throw error_of(WinError::file_not_found);
  return command;
}

}  // namespace

EmulatedProcesses::EmulatedProcesses(const EmulatedFiles& files,
                                     std::vector<std::string> path_folders)
    : files_(files), path_folders_(std::move(path_folders)) {}

void EmulatedProcesses::set_path(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_folders_ = std::move(folders);
}

std::vector<std::string> EmulatedProcesses::host_command(
    const std::vector<std::string>& cmd) const {
  if (cmd.empty() || cmd[0].empty()) throw error_of(WinError::invalid_parameter);
  const std::string program = with_extension(cmd[0]);
  std::filesystem::path found;
  if (names_a_path(program)) {
    const HostPlace at = files_.place(program);
    struct stat st;
    if (stat(at.path.c_str(), &st) != 0) throw error_of(WinError::file_not_found);
    if (S_ISDIR(st.st_mode)) throw error_of(WinError::access_denied);
    found = at.path;
  } else {
    std::vector<std::string> folders;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      folders = path_folders_;
    }
    for (const auto& folder : folders) {
      try {
        const HostPlace at = files_.place(wp::join(folder, program));
        if (is_host_file(at.path)) {
          found = at.path;
          break;
        }
      } catch (const Error&) {
        // A PATH entry that names no place on this machine is passed over, as Windows does.
      }
    }
    if (found.empty()) throw error_of(WinError::file_not_found);
  }
  std::vector<std::string> command = interpreter_of(found);
  command.push_back(found.string());
  command.insert(command.end(), cmd.begin() + 1, cmd.end());
  return command;
}

ProcessResult EmulatedProcesses::run(const std::vector<std::string>& cmd,
                                     std::chrono::milliseconds limit) {
  std::vector<std::string> command;
  try {
    command = host_command(cmd);
  } catch (const std::exception& e) {
    return {-1, "", e.what()};
  }
  return posix::run_child(command, limit);
}

}  // namespace platform::emulated
