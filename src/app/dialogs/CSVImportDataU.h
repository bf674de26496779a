#pragma once
#include "util/CsvFile.h"

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

class TBatchList;

namespace Ui {
class TfrmCSVImportData;
}

// Reads rows of values from a CSV file and gives row 1 to the first item of the list, row 2
// to the second and so on, for the <Csv:X> tag.
class TfrmCSVImportData : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCSVImportData(QWidget* Owner);
  ~TfrmCSVImportData() override;

  // The main window's current list, set before showing; not owned.
  TBatchList* ItemList = nullptr;

  void LoadFile();
  // Raises std::runtime_error ("Too many columns") at a line of more than CsvMaxCells cells;
  // the rows before it stay listed.
  void ParseFile();
  TCsvEncoding GetEncoding() const;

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
  void ControlChange();
  void LoadFileTimerTimer();
  void ParseFileTimerTimer();
  void btnFilenameClick();
  void btnOKClick();

  std::unique_ptr<Ui::TfrmCSVImportData> ui;
  QTimer LoadFileTimer;
  QTimer ParseFileTimer;
  std::vector<std::string> FLines;
  bool FShown = false;
  bool FClosed = false;
};
