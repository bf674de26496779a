/*
 * Runs the progress window of a real batch from start to summary and hands one chosen list back
 * when the window closes. SetItemCount starts a run and sets Running, ItemDone sorts each item
 * into the path lists and the error view, and ShowSummary clears Running, shows the counts and may
 * close the window by itself. Closing is refused while Running is set. Otherwise closeEvent passes
 * the list chosen in the combo to OnAddPaths and re-enables the owner, and Escape takes the same
 * path through reject.
 */
#include "batch/ProgressU.h"
#include "ui_ProgressU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "WindowOwner.h"
#include "engine/items/RenInfo.h"
#include "settings/Config.h"
#include "util/FileUtils.h"

#include <QCloseEvent>

TProgress::TProgress(QWidget* Owner) : QDialog(nullptr), ui(std::make_unique<Ui::TProgress>()), FOwner(Owner)
{
  ui->setupUi(this);
  FormCreate();
}

TProgress::~TProgress() = default;

void TProgress::FormCreate()
{
  // Parent is nullptr so that disabling the owner does not disable this window; the owner relation
  // keeps it above the main window instead.
  SetWindowOwner(this, FOwner);
  setCursor(Qt::WaitCursor);
  ui->pnlProgress->show();
  ui->pnlErrors->hide();
  ui->Panel1->hide();
  FillAddFiles(false);
  // FillAddFiles leaves index 0 ("none"), and only a saved choice from 1 to 4 replaces it.
  if (Config.MainAddFilesAfterBatch >= 1 && Config.MainAddFilesAfterBatch <= 4)
    ui->cbAddFiles->setCurrentIndex(Config.MainAddFilesAfterBatch);
  ui->ListView1->header()->setDefaultAlignment(Qt::AlignLeft);
  // Long paths keep their beginning and their file name; the whole path is the row's hint.
  ui->ListView1->setTextElideMode(Qt::ElideMiddle);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TProgress::btnOKClick);
  connect(ui->btnSeeErrors, &QAbstractButton::clicked, this, &TProgress::btnSeeErrorsClick);
  // The fixed-size constraint makes the window follow its layout while panels are shown or hidden;
  // ShowSummary and btnSeeErrorsClick lift it again.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TProgress::FillAddFiles(bool WithCounts)
{
  // The combo order must match the lists in FormCloseQuery: 0 none, 1 all, 2 with errors, 3
  // without errors, 4 unchanged.
  auto caption = [WithCounts](const char* Name, size_t Count) {
    return WithCounts ? LangQ(Name) + " (" + QString::number(Count) + ")" : LangQ(Name);
  };
  ui->cbAddFiles->clear();
  ui->cbAddFiles->addItem(LangQ("lang.txtnone"));
  ui->cbAddFiles->addItem(caption("lang.txtallitems", AllItems.size()));
  ui->cbAddFiles->addItem(caption("lang.txtwitherrors", WithErrors.size()));
  ui->cbAddFiles->addItem(caption("lang.txtwithouterrors", WithoutErrors.size()));
  ui->cbAddFiles->addItem(caption("lang.txtunchangeditems", Unchanged.size()));
}

void TProgress::SetItemCount(int Count)
{
  Running = true;
  ui->ProgressBar1->setMaximum(Count);
  ui->ProgressBar1->setValue(0);
  ui->lblTotalFilesValue->setText(QString::number(Count));
}

void TProgress::ItemDone(const TRenInfo& Item)
{
  // One position per item, so the bar is full when the last item is done.
  ui->ProgressBar1->setValue(std::min(ui->ProgressBar1->value() + 1, ui->ProgressBar1->maximum()));
  // Successful items are recorded under their new full name. An unchanged item is additionally
  // recorded under its Filename.
  if (IsRenamableStatus(Item.ErrorCode())) {
    const std::string target = Item.GetNewFullName();
    AllItems.push_back(target);
    WithoutErrors.push_back(target);
    if (!Item.IsChanged()) Unchanged.push_back(Item.Filename);
    return;
  }
  // Failed items keep their old path and also get a row in ErrorRows and in the view, with the
  // whole path as the row's tooltip.
  AllItems.push_back(Item.Filename);
  WithErrors.push_back(Item.Filename);
  ErrorRows.push_back({Item.Filename, Item.ErrorCode(), Item.GetErrorText()});
  auto* row = new QTreeWidgetItem(ui->ListView1, {QString::fromStdString(Item.Filename), QString::number(Item.ErrorCode()),
                                                  QString::fromStdString(Item.GetErrorText())});
  row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  row->setToolTip(0, QString::fromStdString(Item.Filename));
}

void TProgress::SetFinished() { ui->ProgressBar1->setValue(ui->ProgressBar1->maximum()); }

void TProgress::ShowSummary()
{
  Running = false;
  unsetCursor();
  ui->Panel1->show();
  ui->btnSeeErrors->show();
  ui->lblPleaseWait->hide();
  ui->lblStatusTotal->setText(ui->lblStatusTotal->text() + " " + QString::number(AllItems.size()));
  ui->lblStatusSuccessful->setText(ui->lblStatusSuccessful->text() + " " + QString::number(WithoutErrors.size()));
  ui->lblStatusErrors->setText(ui->lblStatusErrors->text() + " " + QString::number(WithErrors.size()));
  FillAddFiles(true);
  const int chosen = Config.MainAddFilesAfterBatch;
  // Saved values outside 0 to 4 fall back to "none".
  ui->cbAddFiles->setCurrentIndex(chosen >= 0 && chosen <= 4 ? chosen : 0);
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  // Clears the fixed size that SetFixedSize set, so the finished window can be resized.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  ui->lblErrorsFoundValue->setText(QString::number(WithErrors.size()));
  if (!WithErrors.empty()) {
    SetTextColor(ui->lblErrorsFound, TAppGuiHelper::ErrorColor);
    SetTextColor(ui->lblErrorsFoundValue, TAppGuiHelper::ErrorColor);
  } else if (Config.MainAddFilesAfterBatch != 100) {
    btnOKClick();
  }
}

void TProgress::btnSeeErrorsClick()
{
  ui->pnlProgress->hide();
  ui->pnlErrors->show();
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(600, 400);
}

void TProgress::btnOKClick()
{
  // Only with the box checked does the current choice become the saved default, which also decides
  // whether the summary closes by itself next time.
  if (ui->chkNeverAskAgain->isChecked()) {
    Config.MainAddFilesAfterBatch = ui->cbAddFiles->currentIndex();
    try {
      Config.Save();
    } catch (const std::exception& e) {
      ShowAppError(QString::fromUtf8(e.what()));
    }
  }
  // Goes through closeEvent, which adds the chosen items and re-enables the owner.
  close();
}

void TProgress::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // Centred on every show, with the size the fixed-size layout gives it.
  CenterOverOwner(this);
}

void TProgress::closeEvent(QCloseEvent* Event)
{
  // While the run goes on, its list must neither grow nor be handed back to the user.
  if (Running) {
    Event->ignore();
    return;
  }
  // Not QDialog's, which would only reject: closing is what adds the chosen items.
  FormCloseQuery();
  FormClose();
  Event->accept();
}

// QDialog::reject would only hide the window without a closeEvent; routing Escape through close()
// keeps the Running guard and adds the chosen list.
void TProgress::reject() { close(); }

void TProgress::FormCloseQuery()
{
  const std::vector<std::string>* lists[] = {nullptr, &AllItems, &WithErrors, &WithoutErrors, &Unchanged};
  const int chosen = ui->cbAddFiles->currentIndex();
  // Index 0 points to nullptr and is excluded by chosen > 0. For example, index 3 with 7
  // successful items passes those 7 new paths, while an empty list passes nothing.
  if (chosen > 0 && chosen <= 4 && !lists[chosen]->empty() && OnAddPaths) OnAddPaths(*lists[chosen]);
}

void TProgress::FormClose()
{
  if (FOwner) FOwner->setEnabled(true);
}
