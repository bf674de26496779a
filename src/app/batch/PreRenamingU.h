#pragma once
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TPreRenaming;
}

// The summary shown before a real batch: the active methods, the checked items, the batch
// mode and the output folder. Start refuses an empty list.
class TPreRenaming : public QDialog {
  Q_OBJECT
public:
  // ListIsEmpty tells whether the main window's list holds no item.
  TPreRenaming(QWidget* Owner, std::function<bool()> ListIsEmpty);
  ~TPreRenaming() override;

  void AddRow(const QString& Label, const QString& Value);

public slots:
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void btnStartClick();

  std::unique_ptr<Ui::TPreRenaming> ui;
  std::function<bool()> FListIsEmpty;
  bool FShown = false;
};
