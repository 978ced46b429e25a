#include "tests/install/download/download_fixture.h"

#include <fstream>
#include <iterator>

#include "install/work_folder.h"
#include "platform/winpath.h"

std::unique_ptr<HttpsServer> DownloadTest::server_;

void DownloadTest::SetUpTestSuite() {
  server_ = std::make_unique<HttpsServer>();
}
void DownloadTest::TearDownTestSuite() {
  server_.reset();
}

Trovane::Settings DownloadTest::settings_for(const std::string& url) {
  Trovane::Settings settings = EmulatedApp::test_settings();
  settings.download_url = url;
  settings.ca_bundle = server().ca_file();
  settings.download_timeout = std::chrono::seconds(20);
  return settings;
}

Trovane& DownloadTest::prepare(const Trovane::Settings& settings) {
  Trovane& app = emulated.start(files, settings);
  emulated.window.log.clear();
  work_folder = install::work_folder_path(files);
  install::recreate_work_folder(files, work_folder);
  zip_path = platform::winpath::join(work_folder, "ffmpeg.zip");
  requests_before_ = server().requests().size();
  return app;
}

bool DownloadTest::download(const Trovane::Settings& settings, std::string* sha256) {
  return prepare(settings)._download_ffmpeg(zip_path, sha256);
}

bool DownloadTest::download_and_verify(const Trovane::Settings& settings, std::string* sha256) {
  return prepare(settings)._download_and_verify(zip_path, sha256);
}

std::string DownloadTest::archive_content() const {
  std::ifstream in(emulated.windows.host_path(zip_path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> DownloadTest::work_folder_names() {
  std::vector<std::string> names;
  for (const auto& entry : emulated.windows.files().list(work_folder)) names.push_back(entry.name);
  return names;
}

std::vector<std::string> DownloadTest::requests_of_this_test() const {
  auto all = server().requests();
  return {all.begin() + static_cast<std::ptrdiff_t>(requests_before_), all.end()};
}

std::vector<std::string> failed_with(const std::string& line) {
  return {"[*] Downloading FFmpeg... (may take several minutes)", line};
}
