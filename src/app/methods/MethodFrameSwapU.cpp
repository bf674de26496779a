/*
 * Settings frame of the Swap method: a separator text, an ordinal occurrence combo without "All",
 * and an apply-to combo, copied to and from TBatchMethodSwap through the base frame's load and
 * change path.
 */
#include "methods/MethodFrameSwapU.h"
#include "ui_MethodFrameSwapU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodSwap, TMethodFrameSwap> Registration;
}

TMethodFrameSwap::TMethodFrameSwap(QWidget* Parent) : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameSwap>())
{
  ui->setupUi(this);
  // Filled before BindControls, with no "All" entry, so index 0 stands for the 1st occurrence.
  FillOrdinalCombo(ui->cbOccurrence, false);
  BindControls();
}

TMethodFrameSwap::~TMethodFrameSwap() = default;

void TMethodFrameSwap::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  const TBatchMethodSwap& method = Method();
  ui->edtSwap->setText(QString::fromStdString(method.Separator));
  // "1st" stands for an occurrence the list does not offer.
  const int entry = method.Occurrence - 1;
  ui->cbOccurrence->setCurrentIndex(entry >= 0 && entry < ui->cbOccurrence->count() ? entry : 0);
  ui->cbApplyTo->setCurrentIndex(method.ApplyTo);
}

void TMethodFrameSwap::SaveControls()
{
  TBatchMethodSwap& method = Method();
  method.Separator = ui->edtSwap->text().toStdString();
  // The index becomes a 1-based occurrence: index 2 ("3rd") stores 3, and -1 (nothing selected)
  // stores 1.
  method.Occurrence = std::max(0, ui->cbOccurrence->currentIndex()) + 1;
  method.ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameSwap::Retranslate()
{
  ui->retranslateUi(this);
  // Both combos are refilled under the loading flag, and each keeps its selected entry.
  FillOrdinalCombo(ui->cbOccurrence, false);
  RefillApplyToCombo(ui->cbApplyTo);
}
