#include "tests/install/unpack_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/winpath.h"

std::uint64_t FaultyFiles::file_size(const std::string& p) {
  check("file_size", p);
  return inner_.file_size(p);
}
std::vector<platform::DirEntry> FaultyFiles::list(const std::string& p) {
  check("list", p);
  return inner_.list(p);
}
void FaultyFiles::create_directories(const std::string& p) {
  check("create_directories", p);
  inner_.create_directories(p);
}
void FaultyFiles::remove_file(const std::string& p) {
  check("remove_file", p);
  inner_.remove_file(p);
}
void FaultyFiles::remove_tree(const std::string& p) {
  check("remove_tree", p);
  inner_.remove_tree(p);
}
void FaultyFiles::copy_file(const std::string& from, const std::string& to) {
  check("copy_file", to);
  inner_.copy_file(from, to);
}
void FaultyFiles::copy_tree(const std::string& from, const std::string& to) {
  check("copy_tree", to);
  inner_.copy_tree(from, to);
}
std::unique_ptr<platform::OutputFile> FaultyFiles::create_file(const std::string& p) {
  check("create_file", p);
  return inner_.create_file(p);
}
std::unique_ptr<platform::InputFile> FaultyFiles::open_read(const std::string& p) {
  check("open_read", p);
  return inner_.open_read(p);
}

std::function<void(const std::string&, const std::string&)> fail_on(const std::string& operation,
                                                                    const std::string& path,
                                                                    platform::ErrorKind kind,
                                                                    const std::string& message) {
  return [=](const std::string& op, const std::string& p) {
    if (op == operation && platform::winpath::equals_ignore_case(p, path)) {
      throw platform::Error(kind, message);
    }
  };
}

UnpackTest::UnpackTest() {
  const platform::System machine = env.system();
  const platform::System system{
      machine.registry, machine.broadcast, machine.stores, machine.processes, files,
      machine.network,  machine.console};
  env.app = std::make_unique<Trovane>(env.window, system, EmulatedApp::test_settings());
  app = env.app.get();
  work = platform::winpath::join(files.temp_folder(), "trovane");
  zip = platform::winpath::join(work, "ffmpeg.zip");
  files.create_directories(work);
}

std::filesystem::path UnpackTest::host(const std::string& windows_path) const {
  return env.windows.host_path(windows_path);
}

void UnpackTest::write_archive(const std::vector<zipfix::Member>& members,
                               std::uint64_t total_size) {
  zipfix::write_zip(host(zip), members, total_size);
}

bool UnpackTest::unpack() {
  const std::size_t from = env.window.log.size();
  const bool result = app->_unpack_ffmpeg(work, zip, target);
  lines.assign(env.window.log.begin() + static_cast<std::ptrdiff_t>(from), env.window.log.end());
  return result;
}

std::map<std::string, std::string> UnpackTest::tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink()) {
      out[relative] = "<link>";
    } else if (entry.is_directory()) {
      out[relative] = "<dir>";
    } else {
      out[relative] = read_file(entry.path());
    }
  }
  return out;
}

std::string UnpackTest::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<zipfix::Member> ffmpeg_members(const std::string& top) {
  return {
      {top + "/", ""},
      {top + "/bin/", ""},
      {top + "/bin/ffmpeg.exe", "ffmpeg version n8.1 Copyright (c) the FFmpeg developers\n"},
      {top + "/bin/avcodec-62.dll", std::string(5000, 'a') + "codec"},
      {top + "/doc/ffmpeg.html", "<html>manual</html>"},
      {top + "/LICENSE.txt", "GPL v3"},
  };
}

std::vector<std::string> lines_through_extraction() {
  return {"", "[*] Verifying downloaded file...", "[OK] File verified: 10.0 MB",
          "", "[*] Extracting ZIP file...",       "[OK] Extraction complete"};
}

std::vector<std::string> completed_lines() {
  auto lines = lines_through_extraction();
  lines.insert(lines.end(), {"", "[*] Installing files...", "[OK] File installation complete"});
  return lines;
}
