// The fixture that every subsystem's tests start from works on the emulated Windows.
#include "tests/support/emulated_app.h"

#include <gtest/gtest.h>

namespace {

// The System taken from the app shares state with it: a line written through system.console is
// read back from app.console. The last check compares leading path text, so the emulated root must
// lie below the app's own folder.
TEST(EmulatedApp, GivesAFreshEmulatedWindows) {
  EmulatedApp app;
  platform::System system = app.system();
  EXPECT_EQ(system.files.kind(system.files.temp_folder()), platform::FileKind::directory);
  const auto path = system.registry.read(platform::RegistryRoot::current_user,
                                         platform::kUserEnvironmentKey, "Path");
  EXPECT_EQ(path.type, platform::RegistryType::expand_sz);
  system.console.write_line("Warning: recorded");
  EXPECT_EQ(app.console.lines(), std::vector<std::string>{"Warning: recorded"});
  EXPECT_TRUE(app.windows.root().string().starts_with(app.dir.path().string()));
}

}  // namespace
