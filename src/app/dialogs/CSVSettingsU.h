#pragma once
#include "util/CsvFile.h"

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TfrmCSVSettings;
}

// Asks for the format of a CSV export of the item list and remembers it.
class TfrmCSVSettings : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCSVSettings(QWidget* Owner);
  ~TfrmCSVSettings() override;

  TCsvEncoding GetEncoding();
  // ";" for an empty box; else its first character.
  std::string GetDelimiter() const;
  // Its first character; empty means no quoting at all.
  std::string GetQuoteChar() const;
  bool GetHeaderRow() const;
  bool GetQuoteAll() const;

public slots:
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  void btnOKClick();

  std::unique_ptr<Ui::TfrmCSVSettings> ui;
  bool FShown = false;
  bool FClosed = false;
};
