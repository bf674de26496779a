#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TProgressError;
}

// Asked before a real batch when items have errors: stop the batch, or skip those items.
class TProgressError : public QDialog {
  Q_OBJECT
public:
  explicit TProgressError(QWidget* Owner);
  ~TProgressError() override;

  void AddRow(const QString& Filename, const QString& Error);
  // The status bar: the items of the list and the items with errors.
  void SetCounts(int Total, int Errors);
  // True after "Skip erroneous files"; false after "Stop batch" or closing.
  bool Skip() const { return FSkip; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormShow();
  void btnStopClick();
  void btnSkipClick();

  std::unique_ptr<Ui::TProgressError> ui;
  bool FSkip = false;
  bool FShown = false;
};
