// The tool's start over a machine that cannot be opened: the emulated Windows with a damaged
// registry file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/run_window.h"
#include "platform/emulated/emulated_windows.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ToolStart, ADamagedRegistryEndsTheToolWithAnErrorBox) {
  QtApp qt;  // answers the box
  TempDir root;
  const auto registry = root.path() / "registry.txt";
  const std::string damaged = "[HKEY_CURRENT_USER\\Environment]\nREG_SZ Path=^ZZ\n";
  std::ofstream(registry, std::ios::binary) << damaged;
  const std::string message = "the emulated registry " + registry.string() +
                              " is damaged: line 2: \"^\" must be followed by two hex digits";

  testing::internal::CaptureStderr();
  const int code = run_tool([&]() -> std::unique_ptr<platform::Machine> {
    return std::make_unique<platform::emulated::EmulatedWindows>(root.path());
  });
  // Its first line; the offscreen platform may add notes of its own after it.
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error.substr(0, error.find('\n') + 1), "trovane: " + message + "\n");
  EXPECT_EQ(code, 1);
  ASSERT_EQ(qt.boxes().size(), 1u);
  EXPECT_EQ(qt.boxes()[0].title, "Trovane v2.3.1");
  EXPECT_EQ(qt.boxes()[0].text, message);
  EXPECT_FALSE(qt.boxes()[0].question);
  // The file is as it was.
  EXPECT_EQ(contents(registry), damaged);
}

}  // namespace
