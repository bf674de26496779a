#pragma once
#include "engine/items/RenInfo.h"

#include <QFrame>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TMetaDataBatchPanel;

using TMetaDataBatchPanels = std::vector<TMetaDataBatchPanel*>;

// One row of the metadata batch window: an item's name, the chosen field's current value, an
// edit for the new value, the copy menu and the row's status.
class TMetaDataBatchPanel : public QFrame {
  Q_OBJECT
public:
  explicit TMetaDataBatchPanel(QWidget* Owner);

  const TRenInfoList* Items = nullptr;
  TMetaDataBatchPanels* Panels = nullptr;
  TRenInfo* Item = nullptr;
  std::string Field;

  // Shows the item's name and, when a field is chosen, its value in the label and the edit.
  void Update();
  // The edit's text, trimmed.
  std::string NewValue() const;
  void SetNewValue(const std::string& Value);
  std::string CurrentValue() const;
  void SetStatusNeutral(const QString& Text);
  void SetStatusError(const QString& Text);
  void SetStatusSuccess(const QString& Text);
  void SetControlsEnabled(bool Enabled);

  enum TCopyTarget { ctAll, ctAbove, ctBelow };
  // Puts this row's new value into the edits of the rows of Target, this one included.
  // Raises std::logic_error when the row is not in Panels.
  void CopyValue(TCopyTarget Target);

private:
  void SetStatus(const QString& Text, const QColor& Color);

  QLabel* FNameLabel;
  QLabel* FValueLabel;
  QLineEdit* FEdit;
  QPushButton* FAction;
  QLabel* FStatus;
  QMenu* FMenu;
};
