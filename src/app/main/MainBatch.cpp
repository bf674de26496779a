// The main window's previews and batches: when a preview runs, the status bar, the batch
// controls and the start of a real batch.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "dialogs/AddDirU.h"
#include "batch/LinkLabel.h"
#include "batch/BatchResultFrameU.h"
#include "batch/UndoBatchU.h"
#include "AppMessages.h"
#include "batch/BatchRunnerGui.h"
#include "GuiHelper.h"
#include "tags/InsertTagWndU.h"
#include "main/ItemsListHelper.h"
#include "methods/MethodPanelU.h"
#include "batch/NameCollisionRuleU.h"
#include "tags/PatternsU.h"
#include "batch/PreRenamingU.h"
#include "batch/ProgressU.h"
#include "engine/items/BatchList.h"
#include "engine/methods/BatchMethod.h"
#include "engine/methods/MethodOutputFolder.h"
#include "engine/batch/NameCollisionRule.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/FileUtils.h"

#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace {

QLabel* AddStatusLabel(QStatusBar* Bar, const char* Name)
{
  auto* label = new QLabel(Bar);
  label->setObjectName(Name);
  label->setTextFormat(Qt::PlainText);
  Bar->addWidget(label);
  return label;
}

} // namespace

void TTolvMain::CreateBatchControls()
{
  lblStatusItemCount = AddStatusLabel(ui->StatusBar, "lblStatusItemCount");
  lblStatusErrors = AddStatusLabel(ui->StatusBar, "lblStatusErrors");
  lblStatusStatus = AddStatusLabel(ui->StatusBar, "lblStatusStatus");
  lblStatusLastResult = new TLinkLabel(ui->StatusBar);
  lblStatusLastResult->setObjectName("lblStatusLastResult");
  FTexts.Add(lblStatusLastResult, [this] { lblStatusLastResult->setText(tr("Last result")); });
  ui->StatusBar->addWidget(lblStatusLastResult);
  lblStatusLastResult->hide();
  connect(lblStatusLastResult, &TLinkLabel::clicked, this,
          [this] { ShowLastResultPanel(FResultFrame && !ui->pnlLastResult->isVisible()); });

  StartBatchTimer = new QTimer(this);
  StartBatchTimer->setObjectName("StartBatchTimer");
  StartBatchTimer->setSingleShot(true);
  StartBatchTimer->setInterval(400);
  connect(StartBatchTimer, &QTimer::timeout, this, &TTolvMain::StartBatchTimerTimer);

  // Auto test is down at every start; it is not a setting.
  ui->AutoRefresh->setChecked(true);
  ui->mniTestNames->setVisible(false);
  connect(ui->AutoRefresh, &QAbstractButton::clicked, this, &TTolvMain::AutoRefreshClick);
  connect(ui->mniTestNames, &QAbstractButton::clicked, this, [this] { RunBatch(true); });
  if (QAction* refresh = PopupList->findChild<QAction*>("mniRefresh"))
    connect(refresh, &QAction::triggered, this, &TTolvMain::mniRefreshClick);

  // The batch-mode panel, with the output folder of move and copy, must not widen the window:
  // on a narrow one its controls are clipped instead.
  QSizePolicy policy = ui->pnlBatchMode->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  ui->pnlBatchMode->setSizePolicy(policy);
  connect(ui->btnStartBatch, &QAbstractButton::clicked, this, &TTolvMain::StartBatch);
  ui->btnUndoBatch->setIcon(QIcon::fromTheme("edit-undo"));
  connect(ui->btnUndoBatch, &QAbstractButton::clicked, this, [this] {
    TUndoBatchForm form(this);
    form.exec();
  });
  auto* start = new QShortcut(QKeySequence(Qt::Key_F9), this, nullptr, nullptr, Qt::WindowShortcut);
  start->setObjectName("shortcutStartBatch");
  connect(start, &QShortcut::activated, this, &TTolvMain::StartBatch);

  OutputFolderMethod.reset(static_cast<TBatchMethodOutputFolder*>(TBatchMethodOutputFolder::Create().release()));
  if (const auto* defaults = Config.GetMethodDefaults(OutputFolderMethod->GetMethodName()))
    OutputFolderMethod->LoadFromJSON(*defaults);
  ui->edtOutputFolder->setText(QString::fromStdString(OutputFolderMethod->Folder));
  connect(ui->edtOutputFolder, &QLineEdit::textChanged, this, &TTolvMain::edtOutputFolderChange);
  connect(ui->btnOutputFolderSelect, &QAbstractButton::clicked, this, &TTolvMain::btnOutputFolderSelectClick);
  connect(ui->btnOutputFolderTag, &QAbstractButton::clicked, this,
          [this] { TInsertTagWnd::ExecuteFor(ui->edtOutputFolder); });
  connect(ui->btnOutputFolderPattern, &QAbstractButton::clicked, this,
          [this] { TfrmPattern::ExecuteFor(ui->edtOutputFolder); });
  static_cast<QBoxLayout*>(ui->pnlBatchMode->layout())->setStretchFactor(ui->edtOutputFolder, 1);
  CreateCollisionRuleControls();
}

void TTolvMain::CreateCollisionRuleControls()
{
  CollisionRule = std::make_unique<TNameCollisionRuleFail>();
  CollisionRuleManager = std::make_unique<TNameCollisionRuleManager>();
  SetRuleCaptions();
  ui->mnNameCollisionRule->setCurrentIndex(CollisionRuleManager->IndexOfRule(CollisionRule.get()));
  ui->mnuNameCollisionRuleSeparator->setText(QString::fromStdString(CollisionRuleManager->Separator));
  ui->mnuNameCollisionRulePattern->setText(QString::fromStdString(CollisionRuleManager->Pattern));
  ApplyCollisionRuleVisibility();
  connect(ui->mnNameCollisionRule, &QComboBox::currentIndexChanged, this, &TTolvMain::mnNameCollisionRuleChange);
  connect(ui->mnuNameCollisionRuleSeparator, &QLineEdit::textEdited, this, [this](const QString& Text) {
    CollisionRuleManager->Separator = Text.toStdString();
    RestartPreviewTimer();
  });
  connect(ui->mnuNameCollisionRulePattern, &QLineEdit::textEdited, this, [this](const QString& Text) {
    CollisionRuleManager->Pattern = Text.toStdString();
    RestartPreviewTimer();
  });
}

void TTolvMain::SetRuleCaptions()
{
  // The manager's captions, in the language it was made in; the chosen rule stays chosen.
  const std::vector<std::string> captions = CollisionRuleManager->GetCaptions();
  QComboBox* box = ui->mnNameCollisionRule;
  for (size_t i = 0; i < captions.size(); ++i) {
    const QString caption = QString::fromStdString(captions[i]);
    if (static_cast<int>(i) < box->count())
      box->setItemText(static_cast<int>(i), caption);
    else
      box->addItem(caption);
  }
  FitRuleComboToEntry();
}

void TTolvMain::mnNameCollisionRuleChange()
{
  const int index = ui->mnNameCollisionRule->currentIndex();
  if (index < 0) return;
  CollisionRule = CollisionRuleManager->CreateRule(CollisionRuleManager->GetRuleInfo(index));
  ApplyCollisionRuleVisibility();
  RestartPreviewTimer();
}

void TTolvMain::ApplyCollisionRuleVisibility()
{
  const int index = ui->mnNameCollisionRule->currentIndex();
  const bool separator = TfrmNameCollisionRule::UsesSeparator(*CollisionRuleManager, index);
  const bool pattern = TfrmNameCollisionRule::UsesPattern(*CollisionRuleManager, index);
  ui->lblNameCollisionRuleSeparator->setVisible(separator);
  ui->mnuNameCollisionRuleSeparator->setVisible(separator);
  ui->lblNameCollisionRulePattern->setVisible(pattern);
  ui->mnuNameCollisionRulePattern->setVisible(pattern);
  FitRuleComboToEntry();
}

void TTolvMain::ChooseCollisionRule()
{
  TfrmNameCollisionRule dialog(this);
  QStringList captions;
  for (int i = 0; i < ui->mnNameCollisionRule->count(); ++i) captions << ui->mnNameCollisionRule->itemText(i);
  dialog.SetRules(captions, ui->mnNameCollisionRule->currentIndex());
  dialog.SetSeparator(ui->mnuNameCollisionRuleSeparator->text());
  dialog.SetPattern(ui->mnuNameCollisionRulePattern->text());
  if (dialog.exec() != QDialog::Accepted) return;
  ui->mnuNameCollisionRuleSeparator->setText(dialog.Separator());
  ui->mnuNameCollisionRulePattern->setText(dialog.Pattern());
  CollisionRuleManager->Separator = dialog.Separator().toStdString();
  CollisionRuleManager->Pattern = dialog.Pattern().toStdString();
  {
    // The rule is made once below, with the new separator and pattern already in the manager.
    const QSignalBlocker blocker(ui->mnNameCollisionRule);
    ui->mnNameCollisionRule->setCurrentIndex(dialog.RuleIndex());
  }
  mnNameCollisionRuleChange();
}

void TTolvMain::edtOutputFolderChange()
{
  OutputFolderMethod->Folder = ui->edtOutputFolder->text().toStdString();
  RestartPreviewTimer();
}

void TTolvMain::btnOutputFolderSelectClick()
{
  const QString folder = TAddDir::SelectFolderCompact(this, ui->edtOutputFolder->text());
  if (!folder.isEmpty()) ui->edtOutputFolder->setText(folder);
}

bool TTolvMain::AutoTest() const { return ui->AutoRefresh->isChecked(); }

void TTolvMain::AutoRefreshClick(bool Down)
{
  ui->mniTestNames->setVisible(!Down);
  if (Down) RunBatch(true);
}

void TTolvMain::mniRefreshClick()
{
  if (FItems->Count() == 0) return;
  // Reading the information previews when Auto test is down; otherwise the preview follows here.
  RefreshItemInfo(0, FItems->Count() - 1);
  if (!AutoTest()) RunBatch(true);
}

void TTolvMain::RestartPreviewTimer()
{
  if (!AutoTest()) return;
  StartBatchTimer->stop();
  StartBatchTimer->start();
}

void TTolvMain::StartBatchTimerTimer()
{
  StartBatchTimer->stop();
  if (isVisible()) RunBatch(true);
}

void TTolvMain::RefreshRows(bool RunPreview, bool ViaTimer, int First, int Last)
{
  if (FItems->Count() == 0) return;
  const int last = FItems->Count() - 1;
  First = std::clamp(First, 0, last);
  Last = std::clamp(Last, 0, last);
  FItemsHelper->Model()->RowsChanged(std::min(First, Last), std::max(First, Last));
  if (!RunPreview && !AutoTest())
    UpdateStatusBar();
  else if (ViaTimer) {
    StartBatchTimer->stop();
    StartBatchTimer->start();
  } else
    RunBatch(true);
}

void TTolvMain::UpdateStatusBar()
{
  const int32_t total = FItems->Count();
  int32_t marked = 0, errors = 0;
  for (int32_t i = 0; i < total; ++i) {
    const TRenInfo& item = FItems->GetItem(i);
    if (!item.Checked) continue;
    ++marked;
    if (!IsRenamableStatus(item.ErrorCode())) ++errors;
  }
  const QString items = LangQ("lang.txtitems");
  lblStatusItemCount->setText(marked == total ? QString("   %1 %2").arg(marked).arg(items)
                                              : QString("   %1 (%2) %3").arg(marked).arg(total).arg(items));
  lblStatusErrors->setText(QString("%1 %2").arg(errors).arg(LangQ("lang.txterrors")));
  lblStatusStatus->setText(LangQ("lang.txtstatus") + ": " + LangQ(errors > 0 ? "lang.txtgoterrors" : "lang.txtok"));
  const QColor colour = errors > 0 ? TAppGuiHelper::ErrorColor : QColor();
  SetTextColor(lblStatusErrors, colour);
  SetTextColor(lblStatusStatus, colour);
}

void TTolvMain::SetStatusText(const QString& Text) { lblStatusStatus->setText(Text); }

TProgress* TTolvMain::ProgressWindow() const { return FProgressWindow; }

TPreRenaming* TTolvMain::PreRenamingWindow() const { return FPreRenaming; }

TProgress& TTolvMain::NewProgressWindow()
{
  DiscardProgressWindow();
  FProgressWindow = new TProgress(this);
  FProgressWindow->OnAddPaths = [this](const std::vector<std::string>& Paths) { AddFilesToList(Paths); };
  return *FProgressWindow;
}

void TTolvMain::DiscardProgressWindow()
{
  delete FProgressWindow;
  FProgressWindow = nullptr;
}

void TTolvMain::PreviewDone() { FItemsHelper->InvalidatePreviewColumns(); }

void TTolvMain::BatchDone(const TProgress& Progress, int32_t ReachedUpTo)
{
  // Every checked item the run got to leaves the list, whatever its outcome; no preview can
  // start meanwhile. A run stopped early (a quit request, a journal that could not be written)
  // leaves the items it never reached as they were, ready for another run.
  FItemsHelper->RemoveWhere([&](int Index, const TRenInfo& Item) { return Item.Checked && Index <= ReachedUpTo; });
  ShowBatchResult(Progress, FFileMode);
}

void TTolvMain::ShowBatchResult(const TProgress& Progress, bool BatchFileMode)
{
  delete FResultFrame;
  FResultFrame = new TBatchResultFrame(ui->pnlLastResult, Progress.WithoutErrors, Progress.WithErrors,
                                       Progress.AllItems, Progress.Unchanged, BatchFileMode, Progress.ErrorRows);
  FResultFrame->setObjectName("ResultFrame");
  FResultFrame->OnAddPaths = [this](const std::vector<std::string>& Paths, bool AsFiles) {
    if (BatchRunning || FAdding) return;
    // The batch's own mode: after a switch, a file batch's paths must not come back as folders.
    SetFileMode(AsFiles);
    if (FFileMode != AsFiles) return; // the switch was refused (copy mode has no folders)
    AddFilesToList(Paths);
  };
  FResultFrame->OnClose = [this] { ShowLastResultPanel(false); };
  ui->pnlLastResult->layout()->addWidget(FResultFrame);
  ShowLastResultPanel(true);
  lblStatusLastResult->show();
}

void TTolvMain::ShowLastResultPanel(bool Show) { ui->pnlLastResult->setVisible(Show && FResultFrame); }

std::vector<TBatchMethod*> TTolvMain::RunMethods() const { return FMethodPanel->Methods().Methods(); }

void TTolvMain::RunBatch(bool Preview)
{
  if (BatchRunning || FAdding) return;
  TBatchRunnerGUI runner(*this);
  BatchRunning = true;
  FRunner = &runner;
  // Also when the run raises: later runs work, and a progress window left open can be closed.
  struct TRunGuard {
    TTolvMain& Main;
    ~TRunGuard()
    {
      Main.BatchRunning = false;
      Main.FRunner = nullptr;
      if (Main.FProgressWindow) Main.FProgressWindow->Running = false;
    }
  } guard{*this};
  runner.Items = FItems;
  runner.FileMode = FFileMode;
  runner.Methods = RunMethods();
  runner.BatchMode = static_cast<TBatchMode>(ui->cbBatchMode->currentData().toInt());
  runner.OutputFolder = OutputFolderMethod.get();
  CollisionRule->Separator = CollisionRuleManager->Separator;
  CollisionRule->Pattern = CollisionRuleManager->Pattern;
  runner.NameCollisionRule = CollisionRule.get();
  runner.Execute(Preview);
  ui->btnGPSValues->setEnabled(runner.UsesGpsTags);
}

void TTolvMain::EndFailedBatch()
{
  if (FProgressWindow) FProgressWindow->hide();
  setEnabled(true);
}

void TTolvMain::StopBatch()
{
  CancelAdding = true;
  if (FRunner) FRunner->StopRequested = true;
}

void TTolvMain::StartBatch()
{
  if (BatchRunning || FAdding) return;
  // Nothing to sum up or to run: the answer comes at once.
  if (FItems->Count() == 0) {
    ShowErrorBox(this, LangQ("lang.msg_error_renamingnofilesinlist"), LangQ("lang.msgtitle_error"));
    return;
  }
  if (!Config.MainSkipPreRenaming) {
    if (FPreRenaming) return;
    TPreRenaming dialog(this, [this] { return FItems->Count() == 0; });
    FPreRenaming = &dialog;
    dialog.AddRow(LangQ("lang.txtmethods") + ":", QString::number(FMethodPanel->Methods().ActiveCount()));
    dialog.AddRow(LangQ("lang.txtitems") + ":", QString::number(FItems->CheckedCount()));
    dialog.AddRow(ui->lblBatchMode->text(), QString::fromStdString(BatchModeToDisplayStr(FBatchMode)));
    if (FBatchMode != bmRename) dialog.AddRow(ui->lblOutputFolder->text(), ui->edtOutputFolder->text());
    const int result = dialog.exec();
    FPreRenaming = nullptr;
    if (result != QDialog::Accepted) return;
  }
  try {
    RunBatch(false);
  } catch (...) {
    // A run that ends by an error leaves nothing waiting over a disabled window: the error
    // itself tells what happened, and the result panel what was done.
    EndFailedBatch();
    // It may have changed the list too; the list is looked at once the error has been shown.
    QTimer::singleShot(0, this, &TTolvMain::ItemsChanged);
    throw;
  }
  // The list changed during the run (its checked items left, the summary may have added items
  // back), and the previews asked for meanwhile were refused: the list is looked at now.
  ItemsChanged();
}

void TTolvMain::ApplyPresetState(TPresetState& State)
{
  if (std::unique_ptr<TNameCollisionRule> Rule = std::move(State.LoadedRule)) {
    CollisionRuleManager->Separator = Rule->Separator;
    CollisionRuleManager->Pattern = Rule->Pattern;
    ui->mnuNameCollisionRuleSeparator->setText(QString::fromStdString(Rule->Separator));
    ui->mnuNameCollisionRulePattern->setText(QString::fromStdString(Rule->Pattern));
    const QSignalBlocker blocker(ui->mnNameCollisionRule);
    ui->mnNameCollisionRule->setCurrentIndex(CollisionRuleManager->IndexOfRule(Rule.get()));
    CollisionRule = std::move(Rule);
    ApplyCollisionRuleVisibility();
  }
  ui->edtOutputFolder->setText(QString::fromStdString(State.OutputFolder));
  ui->btnPairRename->setChecked(State.PairRename);
  Config.RenamePairRename = State.PairRename;
  // Copy is offered in file mode only; the combo box keeps its choice otherwise.
  const int index = ui->cbBatchMode->findData(static_cast<int>(State.BatchMode));
  if (index >= 0) ui->cbBatchMode->setCurrentIndex(index);
}
