/*
 * Settings frame of the Timestamp method. Three check boxes set bits of which file times change, a
 * radio group picks the source of the new time, six boxes hold date and time parts, and a text box
 * holds a pattern. Two tables of member pointers tie each radio button to its source word and each
 * number box to its method field, so loading and saving loop over the same pairs. UpdateControls
 * shows the parts only for the absolute and relative sources and the pattern only for the two
 * pattern sources.
 */
#include "methods/MethodFrameTimestampU.h"
#include "ui_MethodFrameTimestampU.h"

#include <QRegularExpressionValidator>

namespace {

const TMethodFrameRegistration<TBatchMethodTimestamp, TMethodFrameTimestamp> Registration;

// The radio buttons in the order they are shown, with the stored word of the source each
// stands for: the buttons' order is not the order of the sources.
struct TSourceButton {
  QRadioButton* Ui::TMethodFrameTimestamp::*Button;
  const char* Word;
};
const TSourceButton SourceButtons[] = {
    {&Ui::TMethodFrameTimestamp::rbCreatedDateTime, "created"},
    {&Ui::TMethodFrameTimestamp::rbModifiedDateTime, "modified"},
    {&Ui::TMethodFrameTimestamp::rbAccessedDateTime, "accessed"},
    {&Ui::TMethodFrameTimestamp::rbImageDateTime, "image"},
    {&Ui::TMethodFrameTimestamp::rbAbsoluteDateTime, "absolute"},
    {&Ui::TMethodFrameTimestamp::rbRelativeDateTime, "relative"},
    {&Ui::TMethodFrameTimestamp::rbFilenamePattern, "filenamepattern"},
    {&Ui::TMethodFrameTimestamp::rbParentFolderPattern, "dirnamepattern"},
};

// Ties a number box to the int32_t field of the method that it loads from and saves into.
struct TNumberBox {
  QLineEdit* Ui::TMethodFrameTimestamp::*Edit;
  int32_t TBatchMethodTimestamp::*Field;
};
const TNumberBox NumberBoxes[] = {
    {&Ui::TMethodFrameTimestamp::edtDay, &TBatchMethodTimestamp::Day},
    {&Ui::TMethodFrameTimestamp::edtMonth, &TBatchMethodTimestamp::Month},
    {&Ui::TMethodFrameTimestamp::edtYear, &TBatchMethodTimestamp::Year},
    {&Ui::TMethodFrameTimestamp::edtHour, &TBatchMethodTimestamp::Hour},
    {&Ui::TMethodFrameTimestamp::edtMin, &TBatchMethodTimestamp::Minute},
    {&Ui::TMethodFrameTimestamp::edtSec, &TBatchMethodTimestamp::Second},
};

} // namespace

TMethodFrameTimestamp::TMethodFrameTimestamp(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameTimestamp>())
{
  ui->setupUi(this);
  // Digits and a leading minus: a relative shift goes backwards too ("Hour -1").
  const QRegularExpression number(QStringLiteral("-?[0-9]{0,9}"));
  for (const TNumberBox& box : NumberBoxes) (ui.get()->*box.Edit)->setValidator(new QRegularExpressionValidator(number, this));
  // Linux keeps no settable creation time; the box shows what a preset holds.
  ui->chkApplyToCreated->setEnabled(false);
  SetCreatedHint();
  BindControls();
}

TMethodFrameTimestamp::~TMethodFrameTimestamp() = default;

void TMethodFrameTimestamp::SetCreatedHint()
{
  ui->chkApplyToCreated->setToolTip(tr("The creation time of files and folders cannot be changed on Linux."));
}

void TMethodFrameTimestamp::LoadControls()
{
  const TBatchMethodTimestamp& m = Method();
  // Each box mirrors one bit of ApplyTo, including the created bit whose box is disabled.
  ui->chkApplyToCreated->setChecked(m.ApplyTo & TBatchMethodTimestamp::tkCreated);
  ui->chkApplyToModified->setChecked(m.ApplyTo & TBatchMethodTimestamp::tkModified);
  ui->chkApplyToAccessed->setChecked(m.ApplyTo & TBatchMethodTimestamp::tkAccessed);
  // Each stored word is converted and compared with the method's Change, and only the matching
  // button is checked. If none matches, no button is set.
  for (const TSourceButton& source : SourceButtons)
    if (StrToTimestampChange(source.Word) == m.Change) (ui.get()->*source.Button)->setChecked(true);
  for (const TNumberBox& box : NumberBoxes) (ui.get()->*box.Edit)->setText(QString::number(m.*box.Field));
  ui->edtPattern->setText(QString::fromStdString(m.Pattern));
}

void TMethodFrameTimestamp::SaveControls()
{
  TBatchMethodTimestamp& m = Method();
  // The disabled created box still holds the loaded bit, so saving keeps what the preset had.
  m.ApplyTo = static_cast<uint8_t>((ui->chkApplyToCreated->isChecked() ? TBatchMethodTimestamp::tkCreated : 0) |
                                   (ui->chkApplyToAccessed->isChecked() ? TBatchMethodTimestamp::tkAccessed : 0) |
                                   (ui->chkApplyToModified->isChecked() ? TBatchMethodTimestamp::tkModified : 0));
  // The first checked button sets Change; with none checked, Change stays unchanged.
  for (const TSourceButton& source : SourceButtons) {
    if (!(ui.get()->*source.Button)->isChecked()) continue;
    m.Change = StrToTimestampChange(source.Word);
    break;
  }
  // Boxes that do not hold a whole number leave their fields unchanged.
  for (const TNumberBox& box : NumberBoxes) TextToInt((ui.get()->*box.Edit)->text(), m.*box.Field);
  m.Pattern = ui->edtPattern->text().toStdString();
}

void TMethodFrameTimestamp::UpdateControls()
{
  // Reads the method, which LoadControls or SaveControls has just brought into line with the
  // controls.
  const auto change = Method().Change;
  ui->pnlDateTimeParts->setVisible(change == TBatchMethodTimestamp::tcAbsolute ||
                                   change == TBatchMethodTimestamp::tcRelative);
  ui->pnlPattern->setVisible(change == TBatchMethodTimestamp::tcFilenamePattern ||
                             change == TBatchMethodTimestamp::tcDirnamePattern);
}

void TMethodFrameTimestamp::Retranslate()
{
  ui->retranslateUi(this);
  SetCreatedHint();
}
