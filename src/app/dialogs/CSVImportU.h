#pragma once
#include "util/CsvFile.h"

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace Ui {
class TfrmCSVImport;
}

// Reads pairs of an existing file (or folder) name and a new name from a CSV file and shows
// them, with whether the original exists, before the caller takes the checked pairs.
class TfrmCSVImport : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCSVImport(QWidget* Owner);
  ~TfrmCSVImport() override;

  // Set by the opener before showing: true when folders are renamed.
  bool FolderMode = false;

  // For each checked row in list order: its original name as a full path, and its new name.
  // The two lists pair up by position. A name is a full path only when it starts with "/";
  // any other lies under the base folder, and without one it resolves to nothing ("").
  const std::vector<std::string>& GetOriginalNames();
  const std::vector<std::string>& GetNewNames();

  void LoadFile();
  void ParseFile();
  void AddRow(const std::vector<std::string>& Cells, int N, int O);
  TCsvEncoding GetEncoding() const;
  // The full path a name from the file stands for, given a base folder ("" when none).
  static std::string ResolveOriginalName(const std::string& Name, const std::string& BaseFolder);
  // The name without any folder part.
  static std::string StripFolderPart(const std::string& Name);

public slots:
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  void edtFilenameChange();
  void cbEncodingChange();
  void ControlChange();
  void LoadFileTimerTimer();
  void ParseFileTimerTimer();
  void btnFilenameClick();
  void btnBaseFolderClick();
  // Greys rows that are unchecked or have no original name; colours the new name by status.
  void lstCSVCustomDrawItem(QTreeWidgetItem* Row);
  void UpdateOkButton();

  std::unique_ptr<Ui::TfrmCSVImport> ui;
  QTimer LoadFileTimer;
  QTimer ParseFileTimer;
  std::vector<std::string> FLines;
  std::vector<std::string> FOriginalNames;
  std::vector<std::string> FNewNames;
  QString FStatusOk;
  QString FStatusNotFound;
  bool FShown = false;
  bool FClosed = false;
};
