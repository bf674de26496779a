/*
 * Tests the dialog that builds a command line for the tolvc tool from its widgets. It checks which
 * inputs are enabled for the chosen source and batch mode, the order of the emitted options, and
 * how QuoteIfBlank quotes values for a POSIX shell. The last test writes the command into a script
 * with a stub in place of the tool, runs it under /bin/sh and compares each argument the stub
 * prints with the values typed in. Command reads the text shown in edtCommand, which the tests
 * expect to be up to date right after each widget change, without processing events.
 */
#include "dialogs/CommandLineU.h"
#include "app/TempSettings.h"
#include "settings/AppPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class CommandLineTest : public TempSettingsTest {
protected:
  template <class T> static T* Find(QWidget& W, const char* Name)
  {
    T* found = W.findChild<T*>(Name);
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  static std::string Command(QWidget& W) { return Find<QPlainTextEdit>(W, "edtCommand")->toPlainText().toStdString(); }
  // The tool path goes through the same quoting as the values, so the expectations hold even when
  // the program folder contains a blank.
  static std::string Tool() { return TfrmCommandLine::QuoteIfBlank(TfrmCommandLine::ToolPath()); }
  static void Set(QWidget& W, const char* Name, const std::string& Text)
  {
    Find<QLineEdit>(W, Name)->setText(QString::fromStdString(Text));
  }
};

TEST_F(CommandLineTest, StartsWithTypesAndModeOnly)
{
  TfrmCommandLine w(nullptr);
  EXPECT_EQ(TfrmCommandLine::ToolPath(), GetAppPath(apkProgramFolder) + "tolvc");
  EXPECT_EQ(Command(w), Tool() + " -t files -m rename");
  // The starting command has only -t and -m, and every source-specific input starts disabled, as
  // does the destination, which enables only for a batch mode other than index 0.
  for (const char* name : {"edtPath", "chkAlsoAddSubs", "edtItemKask", "edtRegexItemMask", "edtItems",
                           "edtFileContainingItems", "btnFileContainingItems", "edtDestinationFolder"})
    EXPECT_FALSE(Find<QWidget>(w, name)->isEnabled()) << name;
  auto* order = Find<QComboBox>(w, "cbItemOrder");
  // No order is chosen at start, which is why no -o option appears; the first six entries are the
  // built-in sort keys.
  EXPECT_EQ(order->currentIndex(), -1);
  ASSERT_GE(order->count(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(order->itemText(i).toStdString(),
              (std::vector<std::string>{"filename", "path", "extension", "createddate", "modifieddate", "size"})[i]);
}

TEST_F(CommandLineTest, ValuesAreQuotedForTheShell)
{
  struct Row {
    const char* name;
    std::string value;
    std::string quoted;
  } rows[] = {
    {"plain path", "/home/u/a.tolv", "/home/u/a.tolv"},
    {"blank", "my list.tolv", "'my list.tolv'"},
    {"quote, blank and dollar", "it's $HOME", "'it'\\''s $HOME'"},
    {"star", "*.jpg", "'*.jpg'"},
    {"backslash", "\\d+", "'\\d+'"},
    {"double quotes", "\"a b\"", "'\"a b\"'"},
    {"non-ASCII", "Gr\xC3\xBC\xC3\x9F" "e", "'Gr\xC3\xBC\xC3\x9F" "e'"},
    {"every safe character", "Az09_@%+=:,./-", "Az09_@%+=:,./-"},
  };
  // Values made only of letters, digits and _@%+=:,./- pass unchanged; anything else is wrapped in
  // single quotes, and an embedded quote becomes '\'' (close, escaped quote, reopen), so it's
  // $HOME gives 'it'\''s $HOME'.
  for (const Row& r : rows) EXPECT_EQ(TfrmCommandLine::QuoteIfBlank(r.value), r.quoted) << r.name;
}

TEST_F(CommandLineTest, OptionsFollowTheChosenSourceAndMode)
{
  TfrmCommandLine w(nullptr);
  Set(w, "edtMethodListFile", "/m/it's $x.tolv");
  Find<QRadioButton>(w, "rbListOfItems")->setChecked(true);
  // The lines are joined with ';', which is outside the safe set, so the list is quoted; a set
  // method list file puts -e before -t.
  Find<QPlainTextEdit>(w, "edtItems")->setPlainText("a\nb");
  EXPECT_EQ(Command(w), Tool() + " -e '/m/it'\\''s $x.tolv' -t files -f 'a;b' -m rename");
  // A CRLF counts as one break, and the trailing newline leaves a trailing ';'.
  Find<QPlainTextEdit>(w, "edtItems")->setPlainText("a\r\nb\n");
  EXPECT_EQ(Command(w), Tool() + " -e '/m/it'\\''s $x.tolv' -t files -f 'a;b;' -m rename");

  // Emptying the method list file drops -e entirely.
  Set(w, "edtMethodListFile", "");
  Find<QRadioButton>(w, "rbItemsFromPath")->setChecked(true);
  EXPECT_FALSE(Find<QWidget>(w, "edtItems")->isEnabled());
  Set(w, "edtPath", "/p");
  Find<QCheckBox>(w, "chkAlsoAddSubs")->setChecked(true);
  Set(w, "edtItemKask", "*.jpg");
  // Item type index 1 emits folders; the options then follow the order -t, -p, -s, -msk, -m.
  Find<QComboBox>(w, "cbItemTypes")->setCurrentIndex(1);
  EXPECT_EQ(Command(w), Tool() + " -t folders -p /p -s -msk '*.jpg' -m rename");

  // Text typed while the field is disabled is not emitted. Mode 1 (move) enables it and adds -d,
  // and going back to index 0 drops -d although the text remains.
  Set(w, "edtDestinationFolder", "/out");
  EXPECT_FALSE(Find<QWidget>(w, "edtDestinationFolder")->isEnabled());
  Find<QComboBox>(w, "cbBatchMode")->setCurrentIndex(1);
  EXPECT_TRUE(Find<QWidget>(w, "edtDestinationFolder")->isEnabled());
  EXPECT_EQ(Command(w), Tool() + " -t folders -p /p -s -msk '*.jpg' -m move -d /out");
  Find<QComboBox>(w, "cbBatchMode")->setCurrentIndex(0);
  EXPECT_EQ(Command(w), Tool() + " -t folders -p /p -s -msk '*.jpg' -m rename");

  // The order key can be a metadata name read from a user's file: it is quoted like the rest.
  auto* order = Find<QComboBox>(w, "cbItemOrder");
  order->addItem("$(x)");
  order->setCurrentIndex(order->count() - 1);
  // Reverse adds -od right after -o, and the log option -l comes last, after -m.
  Find<QCheckBox>(w, "chkItemOrderReverse")->setChecked(true);
  Set(w, "edtOutputToLog", "/l.log");
  EXPECT_EQ(Command(w), Tool() + " -t folders -p /p -s -msk '*.jpg' -o '$(x)' -od -m rename -l /l.log");
}

TEST_F(CommandLineTest, ShellGivesBackExactlyTheValuesEntered)
{
  const std::string dir = testenv::MakeTempDir("cmdline");
  const std::string stub = dir + "/stub";
  // The stub prints each argument followed by a -- line, so blanks and newlines inside one
  // argument stay visible as one value.
  testenv::WriteFile(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done\n");
  ::chmod(stub.c_str(), 0755);
  // These values mix quotes, $(...), backticks, backslashes, a newline, ;, &, |, > and non-ASCII
  // text; the touch commands would create marker files only if the shell ran substituted text.
  const std::string method = "/m/it's a \"list\" $(touch " + dir + "/pwned); `id`.tolv";
  const std::string path = "/p/\\d+ $HOME\nnext line";
  const std::string mask = "*.jpg;rm -rf x";
  const std::string regex = "^(\\w+)\\s*$";
  const std::string log = "/l/Gr\xC3\xBC\xC3\x9F" "e & | > x.log";

  TfrmCommandLine w(nullptr);
  Set(w, "edtMethodListFile", method);
  Find<QRadioButton>(w, "rbItemsFromPath")->setChecked(true);
  Set(w, "edtPath", path);
  Set(w, "edtItemKask", mask);
  Set(w, "edtRegexItemMask", regex);
  auto* order = Find<QComboBox>(w, "cbItemOrder");
  order->addItem("$(touch " + QString::fromStdString(dir) + "/pwned2)");
  order->setCurrentIndex(order->count() - 1);
  // Batch mode index 2 emits copy and enables the destination field.
  Find<QComboBox>(w, "cbBatchMode")->setCurrentIndex(2);
  Set(w, "edtDestinationFolder", "/d/'; exit 1; '");
  Set(w, "edtOutputToLog", log);

  std::string command = Command(w);
  // The command must begin with the tool and a blank so that exactly that prefix can be swapped
  // for the stub below.
  ASSERT_EQ(command.rfind(Tool() + " ", 0), 0u);
  const std::string script = dir + "/run.sh";
  TfrmCommandLine::WriteShellScript(script, TfrmCommandLine::QuoteIfBlank(stub) + command.substr(Tool().size()));
  struct stat st{};
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  // WriteShellScript must leave the script executable as 0755 and start it with a /bin/sh line, or
  // QProcess could not start it directly.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(testenv::ReadFile(script).rfind("#!/bin/sh\n", 0), 0u);

  QProcess sh;
  sh.start(QString::fromStdString(script), {});
  ASSERT_TRUE(sh.waitForFinished(20000));
  EXPECT_EQ(sh.exitCode(), 0);
  std::string expected;
  // The expected order also shows -r, the regex, placed between -msk and -o; -t stays files
  // because the item type was never changed.
  for (const std::string& a :
       {std::string("-e"), method, std::string("-t"), std::string("files"), std::string("-p"), path,
        std::string("-msk"), mask, std::string("-r"), regex, std::string("-o"), "$(touch " + dir + "/pwned2)",
        std::string("-m"), std::string("copy"), std::string("-d"), std::string("/d/'; exit 1; '"), std::string("-l"),
        log})
    expected += a + "\n--\n";
  EXPECT_EQ(sh.readAllStandardOutput().toStdString(), expected);
  // Absent marker files show that neither the method file name nor the order key was run as a
  // command substitution.
  EXPECT_FALSE(PathExists(dir + "/pwned"));
  EXPECT_FALSE(PathExists(dir + "/pwned2"));
}

} // namespace
