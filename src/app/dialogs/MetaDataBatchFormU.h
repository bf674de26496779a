#pragma once
#include "dialogs/MetaDataBatchPanel.h"

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TMetaDataBatchForm;
}

// Writes one metadata field into many files through exiftool: one row per item with the
// field's current value and the new one, and a write that reads every value back.
class TMetaDataBatchForm : public QDialog {
  Q_OBJECT
public:
  explicit TMetaDataBatchForm(QWidget* Owner);
  ~TMetaDataBatchForm() override;

  // The items to edit, set before showing; not owned.
  TRenInfoList Items;
  // The rows, in item order; the window owns them.
  TMetaDataBatchPanels Panels;
  std::string Field;
  bool Cancelled = false;

  // Chooses a field as the combo box does.
  void SelectField(const QString& Name);
  // True while the write loop runs.
  bool Writing() const { return FWriting; }

public slots:
  void done(int Result) override;
  void btnStartClick();

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void LoadItemsAndFields();
  void cbMetaDataFieldSelect();
  void btnCancelBatchClick();
  void btnCloseClick();

  std::unique_ptr<Ui::TMetaDataBatchForm> ui;
  bool FShown = false;
  bool FWriting = false;
};
