/*
 * Checks the emulated Windows as a whole: what a new root contains, what survives when it is
 * opened again, where the default root lies, and which parts must be switched on before they work.
 * The fixture gives a test its own root in a temporary folder, while tests of the default root
 * steer it through environment variables that ScopedEnv puts back. Broadcasts and certificate
 * stores refuse calls until offer_broadcast() or supply_stores() has been called, so the order of
 * those calls is part of what is tested.
 */
#include "platform/emulated/emulated_windows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "tests/platform/emulated/emulated_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::emulated::EmulatedWindows;

class EmulatedWindowsTest : public EmulatedTest {};

TEST_F(EmulatedWindowsTest, ANewRootIsMadeLikeANewAccount) {
  const auto drive_c = windows.root() / "drive_c";
  const std::string user = windows.user_name();
  EXPECT_FALSE(user.empty());
  // The TEMP value checked below points at this folder, so it has to exist from the start.
  EXPECT_TRUE(fs::is_directory(drive_c / "Users" / user / "AppData" / "Local" / "Temp"));
  EXPECT_TRUE(fs::is_directory(drive_c / "Windows" / "System32"));
  const std::string registry = read(windows.root() / "registry.txt");
  // The header and its three values are searched as one string, so their order counts as well as
  // their text.
  EXPECT_NE(
      registry.find("[HKEY_CURRENT_USER\\Environment]\n"
                    "REG_EXPAND_SZ Path=%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps;\n"
                    "REG_EXPAND_SZ TEMP=%USERPROFILE%\\AppData\\Local\\Temp\n"
                    "REG_EXPAND_SZ TMP=%USERPROFILE%\\AppData\\Local\\Temp\n"),
      std::string::npos)
      << registry;
}

TEST_F(EmulatedWindowsTest, AnExistingRootIsOpenedAsItIs) {
  windows.registry().write_expand_sz(RegistryRoot::current_user, "Environment", "PATH", "C:\\x");
  put("C:\\ffmpeg\\bin\\ffmpeg.exe");
  // Opened while windows still uses the same root. The constructor must not put the default PATH
  // back over the stored one.
  EmulatedWindows again(windows.root());
  EXPECT_EQ(again.registry().read(RegistryRoot::current_user, "Environment", "PATH").text, "C:\\x");
  EXPECT_TRUE(again.files().exists("C:\\ffmpeg\\bin\\ffmpeg.exe"));
  EXPECT_EQ(again.user_name(), windows.user_name());
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The pointer is kept for the destructor, so name must outlive the object, as a literal does. A
  // value of nullopt removes the variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied before set() runs, because setenv() may invalidate the pointer that getenv()
    // returned.
    if (const char* old = getenv(name)) old_ = old;
    set(value);
  }
  // If the variable did not exist before, old_ is empty and set() removes it again.
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(EmulatedWindowsRoot, DefaultsToTheUsersDataFolder) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(EmulatedWindows::default_root(), fs::path("/data/home/trovane/windows"));
  }
  ScopedEnv home("HOME", "/home/ana");
  // Unset, empty or relative, the variable is passed over and the folder comes from HOME:
  // /home/ana gives /home/ana/.local/share, then trovane/windows.
  for (std::optional<std::string> unusable :
       {std::optional<std::string>{}, std::optional<std::string>{""},
        std::optional<std::string>{"relative/dir"}}) {
    ScopedEnv data("XDG_DATA_HOME", unusable);
    EXPECT_EQ(EmulatedWindows::default_root(), fs::path("/home/ana/.local/share/trovane/windows"));
  }
}

TEST_F(EmulatedWindowsTest, NativeMachineOpensTheDefaultRoot) {
  // open_native_machine() takes no root, so this variable is what keeps the test out of the user's
  // real data folder.
  ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  auto machine = platform::open_native_machine();
  platform::System system = machine->system();
  // The expected name comes from the fixture's root, so two separate roots have to arrive at the
  // same user name.
  EXPECT_EQ(system.files.temp_folder(),
            "C:\\Users\\" + windows.user_name() + "\\AppData\\Local\\Temp");
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "trovane" / "windows" / "registry.txt"));
  EXPECT_FALSE(system.stores.offered());
}

TEST_F(EmulatedWindowsTest, BroadcastIsRefusedUntilOfferedThenRecorded) {
  try {
    windows.broadcast().send_message_timeout(0xFFFF, 0x1A, 0, "Environment", 2, 5000);
    ADD_FAILURE() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_NE(std::string(e.what()).find("user32"), std::string::npos) << e.what();
  }
  // The refused call leaves no record, so the single entry found below belongs to the second call.
  EXPECT_TRUE(windows.broadcasts().empty());
  windows.offer_broadcast();
  windows.broadcast().send_message_timeout(0xFFFF, 0x1A, 0, "Environment", 2, 5000);
  const auto calls = windows.broadcasts();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].hwnd, 0xFFFFu);
  EXPECT_EQ(calls[0].message, 0x1Au);
  EXPECT_EQ(calls[0].wparam, 0u);
  EXPECT_EQ(calls[0].lparam_text, "Environment");
  EXPECT_EQ(calls[0].flags, 2u);
  EXPECT_EQ(calls[0].timeout_ms, 5000u);
}

TEST_F(EmulatedWindowsTest, StoresAreAbsentUntilSupplied) {
  EXPECT_FALSE(windows.stores().offered());
  EXPECT_THROW(windows.stores().enumerate("ROOT"), platform::Error);

  platform::StoreCertificate certificate;
  certificate.der = {0x30, 0x82};
  certificate.all_purposes = false;
  certificate.purposes = {"1.3.6.1.5.5.7.3.1"};
  // The first argument maps store names to certificates, the second lists stores that fail. Root
  // then finds ROOT in spite of case, CA, named in neither, is empty, and AUTHROOT throws.
  windows.supply_stores({{"ROOT", {certificate}}}, {"AuthRoot"});
  EXPECT_TRUE(windows.stores().offered());
  const auto root = windows.stores().enumerate("Root");
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].der, certificate.der);
  EXPECT_EQ(root[0].purposes, certificate.purposes);
  EXPECT_TRUE(windows.stores().enumerate("CA").empty());
  EXPECT_THROW(windows.stores().enumerate("AUTHROOT"), platform::Error);
}

}  // namespace
