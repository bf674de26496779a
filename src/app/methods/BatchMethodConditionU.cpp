/*
 * Edits one batch method's condition in a modal dialog: the field to test, the kind of match, the
 * pattern, the negation and whether the condition is on. EditMethodCondition copies the condition
 * into the controls, runs the dialog and writes the controls back only on OK. Combo indexes are
 * cast straight to ConditionField and ConditionMatchType, so the order of the caption lists must
 * follow those enums. FormCreate runs in the constructor, FormShow only on the first show and
 * FormClose from done. chkActiveChange greys out the condition's controls while the condition is
 * off.
 */
#include "methods/BatchMethodConditionU.h"
#include "ui_BatchMethodConditionU.h"

#include "GuiHelper.h"
#include "main/MainU.h"
#include "methods/MethodList.h"
#include "engine/methods/BatchMethod.h"
#include "strings/Lang.h"

#include <QAbstractButton>
#include <QApplication>
#include <QShortcut>
#include <QShowEvent>

TfrmBatchMethodCondition::TfrmBatchMethodCondition(QWidget* Parent)
  : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TfrmBatchMethodCondition>())
{
  ui->setupUi(this);
  FormCreate();
}

TfrmBatchMethodCondition::~TfrmBatchMethodCondition() = default;

void TfrmBatchMethodCondition::FormCreate()
{
  TAppGuiHelper::SetHelpKeyword(this, QStringLiteral("batchmethod_condition"));
  TAppGuiHelper::RestoreFormBounds(this);
  // The order of these captions is the order of ConditionField, because index and enum value are
  // the same.
  for (const char* name : {"lang.txtname", "lang.txtnewname", "lang.txtextension", "lang.txtnewextension", "lang.txtpath"})
    ui->cbField->addItem(QString::fromStdString(LangText(name)));
  for (const char* name :
       {"lang.txtcontains", "lang.txtstartswith", "lang.txtendswith", "lang.txtequals", "lang.txtregularexpression"})
    ui->cbMatch->addItem(QString::fromStdString(LangText(name)));
  ui->cbField->setCurrentIndex(0);
  ui->cbMatch->setCurrentIndex(0);
  connect(ui->chkActive, &QCheckBox::toggled, this, &TfrmBatchMethodCondition::chkActiveChange);
  connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
}

void TfrmBatchMethodCondition::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // showEvent comes on every show, and FShown limits FormShow to the first one.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmBatchMethodCondition::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  // Setting chkActive to false before exec sends no toggled signal when the box is already
  // unchecked, so this call brings the enabled states in line in every case.
  chkActiveChange();
}

void TfrmBatchMethodCondition::done(int Result)
{
  // Runs for OK, Cancel and the close box alike, so the bounds are saved however the dialog ends.
  FormClose();
  QDialog::done(Result);
}

void TfrmBatchMethodCondition::FormClose()
{
  TAppGuiHelper::SaveFormBounds(this);
}

void TfrmBatchMethodCondition::chkActiveChange()
{
  const bool on = ui->chkActive->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->lblField), static_cast<QWidget*>(ui->cbField),
                     static_cast<QWidget*>(ui->cbMatch), static_cast<QWidget*>(ui->lblPattern),
                     static_cast<QWidget*>(ui->edtPattern), static_cast<QWidget*>(ui->chkNotMatching)})
    w->setEnabled(on);
}

bool EditMethodCondition(TBatchMethod& Method)
{
  // The main window owns the dialog when it exists, otherwise the active window does.
  QWidget* owner = TolvMain ? static_cast<QWidget*>(TolvMain) : QApplication::activeWindow();
  TfrmBatchMethodCondition dialog(owner);
  TBatchMethodCondition& c = Method.Condition;
  dialog.ui->chkActive->setChecked(c.GetActive());
  dialog.ui->cbField->setCurrentIndex(c.Field);
  dialog.ui->cbMatch->setCurrentIndex(c.GetMatchType());
  dialog.ui->edtPattern->setText(QString::fromStdString(c.GetPattern()));
  dialog.ui->chkNotMatching->setChecked(c.NotMatching);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Switching the condition off first builds the regular expression once, in the last step.
  c.SetActive(false);
  // A current index of -1, meaning no item, becomes the first value instead of an invalid enum.
  c.Field = static_cast<ConditionField>(std::max(0, dialog.ui->cbField->currentIndex()));
  c.SetMatchType(static_cast<ConditionMatchType>(std::max(0, dialog.ui->cbMatch->currentIndex())));
  c.SetPattern(dialog.ui->edtPattern->text().toStdString());
  c.NotMatching = dialog.ui->chkNotMatching->isChecked();
  c.SetActive(dialog.ui->chkActive->isChecked());
  // The titles are read again after the condition has changed.
  TMethodList::UpdateAllHeaderCaptions();
  return true;
}

void UpdateConditionButton(QAbstractButton* Button, const TBatchMethod& Method)
{
  const bool active = Method.Condition.GetActive();
  // Making the button checkable on every call lets setChecked take effect whatever the button's
  // earlier setting was.
  Button->setCheckable(true);
  Button->setChecked(active);
  QFont font = Button->font();
  font.setBold(active);
  Button->setFont(font);
}
