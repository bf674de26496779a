/*
 * Tests the desktop integration helpers: quoting the program path for desktop-file Exec lines and
 * for the shell, refusing paths that no format can carry, line-preserving edits of key files such
 * as mimeapps.list, the file association, and the file-manager context-menu entries.
 * DesktopIntegrationTest points the XDG data, config and config-dirs variables at a fresh
 * temporary folder before each test and resets them afterwards, so every file written lands under
 * home. Each integration test checks both that the entries appear and that removing them restores
 * the user's own files exactly.
 */
#include "settings/ContextMenu.h"
#include "settings/DesktopFiles.h"
#include "settings/FileAssociation.h"
#include "common/TestEnv.h"
#include "util/AtomicFile.h"
#include "util/FileLauncher.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// The awkward program paths: each must come back exactly from every format.
const char* const AwkwardPaths[] = {
  "/opt/My Apps/tolvane",
  "/home/u/it's \"quoted\"/tolvane",
  "/home/u/$HOME `id` \\x/tolvane",
  "/home/u/100% sure/%F/tolvane",
};

TEST(DesktopQuotingTest, ExecArgumentsComeBackExactly)
{
  for (const char* path : AwkwardPaths) {
    // The path is quoted as the first Exec argument and followed by a field code, so splitting
    // must return the path unchanged and leave %F as a separate word.
    const std::string value = DesktopExecArgument(path) + " --handover %F";
    EXPECT_EQ(SplitDesktopExec(value), (std::vector<std::string>{path, "--handover", "%F"})) << value;
  }
  // The key file's backslash escape comes before the quoting: four for one literal backslash.
  EXPECT_EQ(DesktopExecArgument("a\\b"), "\"a\\\\\\\\b\"");
  // A percent sign is doubled so that it is not read as a field code.
  EXPECT_EQ(DesktopExecArgument("50%"), "\"50%%\"");
}

TEST(DesktopQuotingTest, ShellArgumentsComeBackExactly)
{
  for (const char* path : AwkwardPaths) {
    // The quoted path goes through /bin/sh -c and is printed with printf %s, so any quoting
    // mistake changes the output.
    std::string out = TFileLauncher::RunWithTimeout("/bin/sh", {"-c", "printf %s " + ShellArgument(path)}, 10000, false);
    EXPECT_EQ(out, path);
  }
}

TEST(DesktopQuotingTest, PathsNoFormatCarriesAreRefused)
{
  // A newline, a tab, DEL, a lone byte that is not UTF-8 and an empty path are each refused, while
  // UTF-8 letters, an apostrophe and a percent sign are accepted.
  for (const char* bad : {"/a\nb/tolvane", "/a\tb/tolvane", "/a\x7f/tolvane", "/a\xff/tolvane", ""})
    EXPECT_THROW(CheckCarriablePath(bad), EDesktopFileError) << bad;
  EXPECT_NO_THROW(CheckCarriablePath("/home/ü/it's 100%/tolvane"));
}

TEST(KeyFileLinesTest, EditsOneKeyAndKeepsTheRest)
{
  const std::string dir = testenv::MakeTempDir("keyfile");
  WriteFile(dir + "/m.list", "# mine\n[Added Associations]\ntext/plain=kate.desktop;\n\n[Default Applications]\n"
                             "image/png=gimp.desktop\n\n[Other]\nx=y\n");
  TKeyFileLines k;
  k.Load(dir + "/m.list");
  // Set appends a new key at the end of its group, before the blank line that closes it, and
  // leaves the comment, the other groups and the spacing as they were.
  k.Set("Default Applications", "application/x-tolvane-preset", "com.quorbit.Tolvane.desktop");
  EXPECT_EQ(k.Text(), "# mine\n[Added Associations]\ntext/plain=kate.desktop;\n\n[Default Applications]\n"
                      "image/png=gimp.desktop\napplication/x-tolvane-preset=com.quorbit.Tolvane.desktop\n\n[Other]\nx=y\n");
  // RemoveIf drops a key only when its value matches, so the existing image/png entry stays.
  EXPECT_FALSE(k.RemoveIf("Default Applications", "image/png", "com.quorbit.Tolvane.desktop"));
  EXPECT_TRUE(k.RemoveIf("Default Applications", "application/x-tolvane-preset", "com.quorbit.Tolvane.desktop"));
  EXPECT_EQ(*k.Find("Default Applications", "image/png"), "gimp.desktop");
  // Find looks only inside the named group; the same key in another group is not found.
  EXPECT_FALSE(k.Find("Other", "image/png"));

  // An empty file and keys before any group header are accepted, but a line without an equals sign
  // or binary bytes make Load throw EDesktopFileError.
  struct Row {
    const char* name;
    std::string text;
    bool parses;
  } rows[] = {
    {"empty", "", true},
    {"no group yet", "a=b\n", true},
    {"a line that is no key", "[Default Applications]\nnonsense here\n", false},
    {"binary", std::string("\0\1\2", 3), false},
  };
  for (const Row& row : rows) {
    WriteFile(dir + "/r.list", row.text);
    TKeyFileLines r;
    if (row.parses)
      EXPECT_NO_THROW(r.Load(dir + "/r.list")) << row.name;
    else
      EXPECT_THROW(r.Load(dir + "/r.list"), EDesktopFileError) << row.name;
  }
}

// Fresh XDG folders per test; Thunar's system-wide file is looked for in an empty folder.
class DesktopIntegrationTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Each call makes a new temporary home, which the ThunarPath rows below rely on by calling
    // SetUp once per row.
    home = testenv::MakeTempDir("xdg");
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home + "/etc").c_str(), 1);
  }
  // Resets the data and config homes to the shared test root rather than to the values held before
  // SetUp, and drops XDG_CONFIG_DIRS.
  void TearDown() override
  {
    ::setenv("XDG_DATA_HOME", (testenv::Root() + "/home/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (testenv::Root() + "/home/.config").c_str(), 1);
    ::unsetenv("XDG_CONFIG_DIRS");
  }
  std::string home;
};

TEST_F(DesktopIntegrationTest, AssociationWritesAndRemovesOnlyOurs)
{
  // The user's own lines, which must be identical again after Unassociate.
  const std::string userLines = "[Default Applications]\nimage/png=gimp.desktop\n\n[Added Associations]\ntext/plain=kate.desktop;\n";
  WriteFile(home + "/config/mimeapps.list", userLines);
  TFileAssociation a;
  a.ProgramPath = "/home/u/My Apps/it's/tolvane";
  EXPECT_FALSE(a.IsAssociated());
  // Associate writes the desktop file and icon, refreshes the MIME data under share/mime, and adds
  // its default line at the end of the existing Default Applications group.
  a.Associate();
  EXPECT_TRUE(a.IsAssociated());
  const std::string desktop = ReadFile(TFileAssociation::DesktopFilePath());
  // The path with a space and an apostrophe is double-quoted in Exec and followed by %f.
  EXPECT_NE(desktop.find("Exec=\"/home/u/My Apps/it's/tolvane\" %f\n"), std::string::npos) << desktop;
  EXPECT_TRUE(PathExists(TFileAssociation::IconPath()));
  EXPECT_TRUE(PathExists(home + "/share/mime/application/x-tolvane-preset.xml")); // the MIME cache was updated
  EXPECT_NE(ReadFile(home + "/config/mimeapps.list")
                .find("image/png=gimp.desktop\napplication/x-tolvane-preset=com.quorbit.Tolvane.desktop\n"),
            std::string::npos);

  // Another copy of the program, or the same path in other letter case, is not this one.
  TFileAssociation other;
  other.ProgramPath = "/home/u/my apps/it's/tolvane";
  // The desktop file at the shared path exists, so IsAssociated must compare it with ProgramPath
  // rather than only check that the file is there.
  EXPECT_FALSE(other.IsAssociated());

  a.Unassociate();
  EXPECT_FALSE(a.IsAssociated());
  // Only the line Associate added is removed, and the list returns to exactly the user's text.
  EXPECT_EQ(ReadFile(home + "/config/mimeapps.list"), userLines);
  // Every file Associate wrote is deleted, along with the generated MIME entry.
  for (const std::string& p : {TFileAssociation::DesktopFilePath(), TFileAssociation::MimePackagePath(), TFileAssociation::IconPath()})
    EXPECT_FALSE(PathExists(p)) << p;
  EXPECT_FALSE(PathExists(home + "/share/mime/application/x-tolvane-preset.xml"));
}

TEST_F(DesktopIntegrationTest, AnotherDefaultChosenByTheUserStays)
{
  WriteFile(home + "/config/mimeapps.list", "[Default Applications]\napplication/x-tolvane-preset=kate.desktop\n");
  TFileAssociation a;
  // The default line names another program, so RemoveIf does not match it and the list is left
  // untouched.
  a.Unassociate();
  EXPECT_EQ(ReadFile(home + "/config/mimeapps.list"), "[Default Applications]\napplication/x-tolvane-preset=kate.desktop\n");
}

TEST_F(DesktopIntegrationTest, AListThatCannotBeParsedIsLeftAsItIs)
{
  const std::string broken = "[Default Applications]\nthis line is no key\n";
  WriteFile(home + "/config/mimeapps.list", broken);
  TFileAssociation a;
  // Associate fails on the parse error before the desktop file is written, and the list is not
  // rewritten.
  EXPECT_THROW(a.Associate(), EDesktopFileError);
  EXPECT_EQ(ReadFile(home + "/config/mimeapps.list"), broken);
  EXPECT_FALSE(PathExists(TFileAssociation::DesktopFilePath()));

  // A file where the folder of the desktop files should be: the step fails and says so.
  ::unlink((home + "/config/mimeapps.list").c_str());
  WriteFile(home + "/share/applications", "a file");
  EXPECT_THROW(a.Associate(), EDesktopFileError);
}

// A user actions file with one custom action of its own, used to check that registering and
// unregistering leave it intact.
const char* const UserThunarActions = R"(<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1700000000000000-1</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>Example for a custom action</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
</actions>
)";

TEST_F(DesktopIntegrationTest, ContextMenuEntriesKeepTheUsersThunarActions)
{
  WriteFile(TContextMenu::ThunarPath(), UserThunarActions);
  TContextMenu m;
  m.ProgramPath = "/home/u/My Apps/it's/tolvane";
  EXPECT_FALSE(TContextMenu::IsRegistered());
  m.RegisterContextMenuHandler();
  EXPECT_TRUE(TContextMenu::IsRegistered());
  m.RegisterContextMenuHandler(); // twice gives one action
  const std::string uca = ReadFile(TContextMenu::ThunarPath());
  EXPECT_NE(uca.find("<unique-id>1700000000000000-1</unique-id>"), std::string::npos);
  // Registering twice must not duplicate the action: the first and last occurrence of its id are
  // at the same position.
  EXPECT_EQ(uca.find("com.quorbit.Tolvane.add"), uca.rfind("com.quorbit.Tolvane.add"));
  // The command single-quotes the path, writing each apostrophe as a closing quote, an escaped
  // apostrophe and a reopening quote, and passes %F for all selected files.
  EXPECT_NE(uca.find("<command>'/home/u/My Apps/it'\\''s/tolvane' --handover %F</command>"), std::string::npos) << uca;

  struct stat st{};
  ASSERT_EQ(::stat(TContextMenu::DolphinPath().c_str(), &st), 0);
  // The DolphinPath and NautilusPath files are written with mode 0755, so they can be executed.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat(TContextMenu::NautilusPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The NautilusPath script hands its own arguments to the program through "$@", each kept as one
  // word.
  EXPECT_EQ(ReadFile(TContextMenu::NautilusPath()), "#!/bin/sh\nexec '/home/u/My Apps/it'\\''s/tolvane' --handover \"$@\"\n");

  m.UnregisterContextMenuHandler();
  EXPECT_FALSE(TContextMenu::IsRegistered());
  // Unregistering restores the user's actions file byte for byte and deletes the three other entry
  // files.
  EXPECT_EQ(ReadFile(TContextMenu::ThunarPath()), UserThunarActions);
  for (const std::string& p : {TContextMenu::DolphinPath(), TContextMenu::NemoPath(), TContextMenu::NautilusPath()})
    EXPECT_FALSE(PathExists(p)) << p;
}

TEST_F(DesktopIntegrationTest, ThunarFilesOfEveryShape)
{
  // The rows are a missing user file, for which registration starts from the system-wide copy, an
  // empty file, a malformed file and one with another root element; the last two are refused and
  // left untouched.
  struct Row {
    const char* name;
    bool userFile;
    const char* text;
    bool registers;
  } rows[] = {
    {"missing: starts from the system's actions", false, nullptr, true},
    {"empty", true, "", true},
    {"malformed", true, "<actions><action><name>x</actions>", false},
    {"another root", true, "<?xml version=\"1.0\"?><config/>", false},
  };
  for (const Row& row : rows) {
    // SetUp runs again so that each row starts in a new temporary home with new XDG variables.
    SetUp();
    // The system-wide copy under XDG_CONFIG_DIRS holds the example action, which must appear only
    // in the row without a user file.
    WriteFile(home + "/etc/Thunar/uca.xml", UserThunarActions);
    if (row.userFile) WriteFile(TContextMenu::ThunarPath(), row.text);
    TContextMenu m;
    m.ProgramPath = "/opt/tolvane/tolvane";
    if (!row.registers) {
      EXPECT_THROW(m.RegisterContextMenuHandler(), EDesktopFileError) << row.name;
      EXPECT_EQ(ReadFile(TContextMenu::ThunarPath()), row.text) << row.name;
      EXPECT_FALSE(TContextMenu::IsRegistered()) << row.name;
      continue;
    }
    m.RegisterContextMenuHandler();
    const std::string uca = ReadFile(TContextMenu::ThunarPath());
    EXPECT_NE(uca.find("com.quorbit.Tolvane.add"), std::string::npos) << row.name;
    EXPECT_EQ(uca.find("Open Terminal Here") != std::string::npos, !row.userFile) << row.name;
    m.UnregisterContextMenuHandler();
    EXPECT_EQ(ReadFile(TContextMenu::ThunarPath()).find("com.quorbit.Tolvane.add"), std::string::npos) << row.name;
  }
}

TEST_F(DesktopIntegrationTest, APathNoFormatCarriesWritesNothing)
{
  TContextMenu m;
  // No format can carry a newline, so both registering and associating must throw before writing
  // any file.
  m.ProgramPath = "/home/u/two\nlines/tolvane";
  EXPECT_THROW(m.RegisterContextMenuHandler(), EDesktopFileError);
  EXPECT_FALSE(TContextMenu::IsRegistered());
  EXPECT_FALSE(PathExists(TContextMenu::ThunarPath()));
  TFileAssociation a;
  a.ProgramPath = m.ProgramPath;
  EXPECT_THROW(a.Associate(), EDesktopFileError);
  EXPECT_FALSE(PathExists(TFileAssociation::DesktopFilePath()));
}

} // namespace
