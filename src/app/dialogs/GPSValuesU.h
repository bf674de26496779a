#pragma once
#include "engine/items/RenInfo.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TGPSValuesForm;
}

// Lists every place name (city, country, state) that a run fetched for the items and lets
// the user replace names before they go into new names.
class TGPSValuesForm : public QDialog {
  Q_OBJECT
public:
  explicit TGPSValuesForm(QWidget* Owner);
  ~TGPSValuesForm() override;

  // The items, set before showing; not owned.
  TRenInfoList Items;

  // Fills the list from the items' place names; FormShow does it.
  void FillList();

public slots:
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void btnOKClick();

  std::unique_ptr<Ui::TGPSValuesForm> ui;
  bool FShown = false;
  bool FClosed = false;
};
