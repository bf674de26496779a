#pragma once
#include <QDialog>
#include <memory>

class QAbstractButton;
class TBatchMethod;
namespace Ui {
class TfrmBatchMethodCondition;
}

// The modal dialog that edits one method's condition.
class TfrmBatchMethodCondition : public QDialog {
  Q_OBJECT
public:
  explicit TfrmBatchMethodCondition(QWidget* Parent = nullptr);
  ~TfrmBatchMethodCondition() override;

  std::unique_ptr<Ui::TfrmBatchMethodCondition> ui;

protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void chkActiveChange();
  bool FShown = false;
};

// Shows the dialog for the method's condition and writes it back when the user confirms;
// then every header of the method stack re-reads its title. True when confirmed.
bool EditMethodCondition(TBatchMethod& Method);
// Pressed, and in bold, exactly while the method's condition is active.
void UpdateConditionButton(QAbstractButton* Button, const TBatchMethod& Method);
