#pragma once
#include <QDialog>
#include <memory>

namespace Ui {
class TProgressAdd;
}

// The small progress window shown while many items are added or their file information is
// read. While it shows, its owner is disabled and only Cancel acts; Cancel sets the owner's
// flag, which the adding loops read. It frees itself when it closes.
class TProgressAdd : public QDialog {
  Q_OBJECT
public:
  TProgressAdd(QWidget* Owner, bool& CancelFlag);
  ~TProgressAdd() override;

  // The bar's maximum and the text above it, the bar at 0.
  void Start(int Maximum, const QString& Text);
  void SetPosition(int Position);
  int Position() const;
  int Maximum() const;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  // Escape cancels like the button; the adding routine closes the window.
  void reject() override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void btnCancelClick();

  std::unique_ptr<Ui::TProgressAdd> ui;
  QWidget* FOwner;
  bool& FCancel;
};
