// The environment of a new process as Windows builds it from the account and the two Environment
// keys: the PATH that a new Command Prompt searches and that the emulated Windows gives the tool.
#include "platform/new_process_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::EnvironmentValue;
using platform::PathSource;

// The Path here is bait: it must not show up in a result. The other two variables supply the
// values for %SystemRoot% and %USERPROFILE%.
const platform::Variables kAccount{{"SystemRoot", "C:\\Windows"},
                                   {"USERPROFILE", "C:\\Users\\ann"},
                                   {"Path", "C:\\from-the-tool-itself"}};

// Each row checks two results of one call, the folder list and the joined Path text, which can
// differ. In the NUL row the user's value is cut to nothing, so the join "C:\m" + ";" + "" leaves
// "C:\m;", while the folder list drops the empty entry and holds C:\m alone.
TEST(NewProcessEnvironment, HowEachValueCountsInThePath) {
  const struct {
    const char* name;
    // The flag that ends a value says whether its % references are expanded. The order within a
    // key does not matter: Path may stand before the plain value that it refers to.
    std::vector<EnvironmentValue> machine;
    std::vector<EnvironmentValue> user;
    std::vector<std::string> folders;
    std::string path_variable;
  } cases[] = {
      {"the machine's entries, then the user's, expanded with the account's variables",
       {{"Path", "%SystemRoot%\\system32;C:\\Tools", true}},
       {{"Path", "%USERPROFILE%\\bin", true}},
       {"C:\\Windows\\system32", "C:\\Tools", "C:\\Users\\ann\\bin"},
       "C:\\Windows\\system32;C:\\Tools;C:\\Users\\ann\\bin"},
      {"REG_SZ text is never expanded",
       {},
       {{"Path", "%USERPROFILE%\\bin", false}},
       {"%USERPROFILE%\\bin"},
       "%USERPROFILE%\\bin"},
      {"a key's REG_SZ values are set before its Path is expanded",
       {{"Path", "%ChocolateyInstall%\\bin", true},
        {"ChocolateyInstall", "C:\\ProgramData\\chocolatey", false}},
       {},
       {"C:\\ProgramData\\chocolatey\\bin"},
       "C:\\ProgramData\\chocolatey\\bin"},
      {"a user variable replaces the machine's before the user's Path is expanded",
       {{"TOOLS", "C:\\machine", false}},
       {{"Path", "%TOOLS%", true}, {"tools", "C:\\user", false}},
       {"C:\\user"},
       "C:\\user"},
      {"a variable holding \";\" gives two folders",
       {{"TWO", "C:\\a;C:\\b", false}, {"Path", "%TWO%", true}},
       {},
       {"C:\\a", "C:\\b"},
       "C:\\a;C:\\b"},
      {"quotation marks dropped, blanks trimmed, empty entries dropped, unknown names kept",
       {},
       {{"PATH", " \"C:\\My Tools\" ;;%NOPE%\\x;", true}},
       {"C:\\My Tools", "%NOPE%\\x"},
       "C:\\My Tools;%NOPE%\\x"},
      {"each value counts up to its first NUL",
       {{"Path", std::string("C:\\m\0C:\\hidden", 14), true}},
       {{"Path", std::string("\0C:\\u", 5), true}},
       {"C:\\m"},
       "C:\\m;"},
      {"the tool's own Path plays no part; no keys give no folders", {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto environment = platform::new_process_environment(kAccount, c.machine, c.user);
    std::vector<std::string> folders;
    for (const auto& entry : environment.path) folders.push_back(entry.folder);
    EXPECT_EQ(folders, c.folders);
    // The pointer is null when the environment has no Path; the row without keys accepts that as
    // equal to an empty text.
    const std::string* path = platform::find_variable(environment.variables, "Path");
    EXPECT_EQ(path ? *path : std::string(), c.path_variable);
  }
}

// A folder is the expanded form without quotation marks, while the stored entry keeps the text of
// the key apart from the blanks around it. The second entry thus keeps its quotation marks in
// stored but not in folder.
TEST(NewProcessEnvironment, EachFolderKeepsItsStoredEntryAndItsKey) {
  const auto environment = platform::new_process_environment(
      kAccount, {{"Path", "%SystemRoot%", true}}, {{"Path", " \"C:\\My Tools\" ", true}});
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(environment.path.size(), 2u);
  EXPECT_EQ(environment.path[0].stored, "%SystemRoot%");
  EXPECT_EQ(environment.path[0].source, PathSource::machine);
  EXPECT_EQ(environment.path[1].folder, "C:\\My Tools");
  EXPECT_EQ(environment.path[1].stored, "\"C:\\My Tools\"");
  EXPECT_EQ(environment.path[1].source, PathSource::user);
}

}  // namespace
