#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Ui {
class TfrmCommandLine;
}

// Composes the command of the console tool that runs a saved method list without the window:
// the user fills in the options and copies the command or saves it as a shell script. The
// window starts nothing itself.
class TfrmCommandLine : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCommandLine(QWidget* Owner);
  ~TfrmCommandLine() override;

  // Enables the controls and rebuilds the command from them.
  void ComposeCommand();
  // The value as one shell word: unchanged when every character is one of
  // A-Z a-z 0-9 _ @ % + = : , . / - (or when it is empty), else inside single quotes (a quote
  // written as '\'').
  static std::string QuoteIfBlank(const std::string& Text);
  // The console tool beside the program.
  static std::string ToolPath();
  // Writes "#!/bin/sh", the command and a line end to FileName (replaced whole), mode 0755.
  static void WriteShellScript(const std::string& FileName, const std::string& Command);

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void ControlChanged();
  void SetEntry(const std::string& Name, const std::string& Value);
  void btnMethodListFileClick();
  void btnPathClick();
  void btnFileContainingItemsClick();
  void btnOutputToLogClick();
  void btnDestinationFolderClick();
  void btnCopyCommandClick();
  void btnSaveToBatFileClick();

  std::unique_ptr<Ui::TfrmCommandLine> ui;
  // Option names and values in the order they were set; empty values are left out.
  std::vector<std::pair<std::string, std::string>> FEntries;
  bool FShown = false;
};
