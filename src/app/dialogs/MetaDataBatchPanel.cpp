/*
 * Builds one fixed-height row of the batch window and keeps it in step with the item and field it
 * is given. Update reads the field's value from Item into the value label and the edit, and the
 * action button opens a menu whose three entries call CopyValue. CopyValue finds this row in the
 * shared Panels vector and writes this row's trimmed new value into a range of rows. Item, Field
 * and Panels are plain fields, so they must be set before Update or the copy menu is used. Status
 * text is coloured through a per-label style sheet.
 */
#include "dialogs/MetaDataBatchPanel.h"

#include "AppMessages.h"
#include "GuiHelper.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <stdexcept>

namespace {

// All child geometries below fit in this height: the edit spans y 6 to 30 and the button y 5 to
// 31.
constexpr int RowHeight = 36;

QString Trimmed(const QString& Text) { return Text.trimmed(); }

} // namespace

TMetaDataBatchPanel::TMetaDataBatchPanel(QWidget* Owner) : QFrame(Owner)
{
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(RowHeight);
  setMinimumWidth(900);
  FNameLabel = new QLabel(this);
  FNameLabel->setObjectName("lblFilename");
  // Plain text, so a file name or value holding "<" or "&" shows literally instead of being read
  // as rich text.
  FNameLabel->setTextFormat(Qt::PlainText);
  FNameLabel->setGeometry(8, 10, 170, 16);
  FValueLabel = new QLabel(this);
  FValueLabel->setObjectName("lblOriginalValue");
  FValueLabel->setTextFormat(Qt::PlainText);
  FValueLabel->setGeometry(183, 10, 170, 16);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName("edtNewValue");
  FEdit->setGeometry(358, 6, 169, 24);
  FAction = new QPushButton(LangQ("lang.txtaction"), this);
  FAction->setObjectName("btnAction");
  FAction->setGeometry(533, 5, 90, 26);
  FStatus = new QLabel(this);
  FStatus->setObjectName("lblStatus");
  FStatus->setTextFormat(Qt::PlainText);
  FStatus->setGeometry(632, 10, 260, 16);
  FMenu = new QMenu(this);
  FMenu->setObjectName("PopupCopy");
  // Each lambda has this row as its context object, so the connection ends when the row is
  // destroyed.
  connect(FMenu->addAction(LangQ("lang.txtcopyvaluetoall")), &QAction::triggered, this, [this] { CopyValue(ctAll); });
  connect(FMenu->addAction(LangQ("lang.txtcopyvaluetoallabove")), &QAction::triggered, this,
          [this] { CopyValue(ctAbove); });
  connect(FMenu->addAction(LangQ("lang.txtcopyvaluetoallbelow")), &QAction::triggered, this,
          [this] { CopyValue(ctBelow); });
  // The point (0, height) maps to the button's bottom-left corner, so the menu opens just below
  // the button.
  connect(FAction, &QAbstractButton::clicked, this,
          [this] { FMenu->popup(FAction->mapToGlobal(QPoint(0, FAction->height()))); });
}

void TMetaDataBatchPanel::Update()
{
  // Without an item the name label keeps whatever text it had before.
  if (Item) {
    const QString name = QString::fromStdString(Item->Name + Item->Extension);
    FNameLabel->setText(name);
    FNameLabel->setToolTip(QString::fromStdString(Item->Filename));
  }
  // The value is empty when there is no item or no field chosen; the edit then shows nothing and
  // stays disabled.
  const QString value = Item && !Field.empty() ? QString::fromStdString(Item->ExifToolValue(Field)) : QString();
  FValueLabel->setText(value);
  FValueLabel->setToolTip(value);
  FEdit->setText(value);
  FEdit->setEnabled(!Field.empty());
  // Any status from an earlier write is cleared whenever the row is refreshed.
  SetStatusNeutral(QString());
}

std::string TMetaDataBatchPanel::NewValue() const { return Trimmed(FEdit->text()).toStdString(); }
void TMetaDataBatchPanel::SetNewValue(const std::string& Value)
{
  FEdit->setText(Trimmed(QString::fromStdString(Value)));
}
// Returns the label's text, i.e. the value the last Update read, not a fresh read from the item.
std::string TMetaDataBatchPanel::CurrentValue() const { return FValueLabel->text().toStdString(); }

void TMetaDataBatchPanel::SetStatus(const QString& Text, const QColor& Color)
{
  FStatus->setText(Text);
  FStatus->setToolTip(Text);
  // A style sheet, because a row's palette follows its scroll box.
  FStatus->setStyleSheet(Color.isValid() ? QString("color: %1").arg(Color.name()) : QString());
}

void TMetaDataBatchPanel::SetStatusNeutral(const QString& Text) { SetStatus(Text, QColor()); }
void TMetaDataBatchPanel::SetStatusError(const QString& Text) { SetStatus(Text, TAppGuiHelper::ErrorColor); }
void TMetaDataBatchPanel::SetStatusSuccess(const QString& Text)
{
  // A lighter green on dark mode so the text stays readable against the dark background.
  SetStatus(Text, TAppGuiHelper::IsDarkMode ? QColor(0x3C, 0xC8, 0x50) : QColor(0x00, 0x80, 0x00));
}

void TMetaDataBatchPanel::SetControlsEnabled(bool Enabled)
{
  // With no field chosen the edit stays disabled even when Enabled is true.
  FEdit->setEnabled(Enabled && !Field.empty());
  FAction->setEnabled(Enabled);
}

void TMetaDataBatchPanel::CopyValue(TCopyTarget Target)
{
  // A default iterator is only a placeholder; when Panels is null the next line throws before it
  // is compared.
  const auto self = Panels ? std::find(Panels->begin(), Panels->end(), this) : TMetaDataBatchPanels::iterator();
  if (!Panels || self == Panels->end()) throw std::logic_error("Index not found for self");
  // With 4 rows and this row at index 2: ctAbove copies to rows 0 to 2, ctBelow to rows 2 and 3,
  // and ctAll to all 4 rows, this one included.
  const auto first = Target == ctBelow ? self : Panels->begin();
  const auto last = Target == ctAbove ? self + 1 : Panels->end();
  // Above the first row and below the last there is nothing to copy to.
  if ((Target == ctAbove && self == Panels->begin()) || (Target == ctBelow && self + 1 == Panels->end())) return;
  // The value is read once before the loop, so rewriting this row's own edit, which trims it,
  // cannot change what the later rows get.
  const std::string value = NewValue();
  for (auto it = first; it != last; ++it) (*it)->SetNewValue(value);
}
