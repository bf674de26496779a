#pragma once
#include <QDialog>
#include <memory>

class QTimer;
class TBatchList;

namespace Ui {
class TfrmJSConsole;
}

// A read-only view of what the scripts logged in the last run: the whole log, one item's log
// by its number, or the logs of the items whose file name matches a text or an expression.
class TfrmJSConsole : public QDialog {
  Q_OBJECT
public:
  explicit TfrmJSConsole(QWidget* Parent = nullptr);
  ~TfrmJSConsole() override;

  std::unique_ptr<Ui::TfrmJSConsole> ui;
  QTimer* timerChange = nullptr;
  // The list whose items' logs are shown; set by the opener before the window shows.
  TBatchList* Items = nullptr;

  void activateTimer();
  void cbFilterChange();

protected:
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;

public slots:
  void done(int Result) override;

private:
  void FormShow();
  void FormClose();
  void FillFilterCombo();
  bool FShown = false;
};
