// The main window's side of the update check: the notice bar, the start-up query and the
// Help menu's check.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "main/Updater.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/Identity.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

void TTolvMain::CreateUpdateNotice()
{
  pnlUpgrade = new QFrame(ui->pnlMethodsOuter);
  pnlUpgrade->setObjectName("pnlUpgrade");
  static_cast<QFrame*>(pnlUpgrade)->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(pnlUpgrade);
  row->setContentsMargins(6, 3, 6, 3);
  auto* text = new QLabel(pnlUpgrade);
  text->setObjectName("lblUpgradeText");
  lblUpgradeNow = new QLabel(pnlUpgrade);
  lblUpgradeNow->setObjectName("lblUpgradeNow");
  auto* close = new QLabel(pnlUpgrade);
  close->setObjectName("lblUpdateCloseBtn");
  FTexts.Add(pnlUpgrade, [text, close, this] {
    text->setText(tr("A new version of Tolvane is available. "));
    lblUpgradeNow->setText(QString("<a href=\"download\">%1</a>").arg(tr("Upgrade now!")));
    close->setText(QString("<a href=\"close\">%1</a>").arg(tr("close")));
  });
  row->addWidget(text);
  row->addWidget(lblUpgradeNow);
  row->addStretch(1);
  row->addWidget(close);
  // Only the download page opens; nothing is fetched or run by the program itself.
  connect(lblUpgradeNow, &QLabel::linkActivated, this, [] { OpenMakerPage("download"); });
  connect(close, &QLabel::linkActivated, pnlUpgrade, &QWidget::hide);
  // Directly below the quick-add bar of the method panel.
  auto* box = static_cast<QBoxLayout*>(ui->pnlMethodsOuter->layout());
  box->insertWidget(box->indexOf(ui->pnlMethodsAdd) + 1, pnlUpgrade);
  pnlUpgrade->hide();
}

void TTolvMain::ShowUpdateNotice() { pnlUpgrade->show(); }

void TTolvMain::CheckForUpdatesAtStart()
{
  if (!Config.MainCheckForUpdates) return;
  // Without a site there is nobody to ask: no query, no state file, no client id.
  if (TUpdater::QueryAddress("").empty()) return;
  const std::string fileName = GetAppPath(apkUpdateIni);
  TUpdateState state = TUpdateState::Load(fileName);
  if (state.Client.empty()) {
    state.Client = TUpdater::NewClientId();
    try {
      state.Save(fileName);
    } catch (const std::exception&) {
      // A data folder that cannot be written leaves the check to the next start.
      return;
    }
  }
  const TDateTime now = TUpdater::Clock();
  // A time in the future (the clock was set back) would block checks until then.
  const bool recent = state.Time <= now && state.Time > now - 1;
  const bool sameBuild = state.CurrentVersion == BuildNumber;
  if (state.HasUpdate && sameBuild && recent) {
    ShowUpdateNotice();
    return;
  }
  if (recent && sameBuild) return;
  FUpdaterThread = std::make_unique<TUpdaterThread>(state.Client);
  // Delivered on this thread after the query ended; gone with the window.
  connect(FUpdaterThread.get(), &QThread::finished, this, &TTolvMain::UpdateCheckDone);
  FUpdaterThread->start();
}

void TTolvMain::UpdateCheckDone()
{
  if (!FUpdaterThread || FUpdaterThread->Abort) return;
  const bool hasUpdate = FUpdaterThread->HasUpdate;
  if (hasUpdate) ShowUpdateNotice();
  const std::string fileName = GetAppPath(apkUpdateIni);
  TUpdateState state = TUpdateState::Load(fileName);
  state.Time = TUpdater::Clock();
  state.CurrentVersion = BuildNumber;
  state.HasUpdate = hasUpdate;
  try {
    state.Save(fileName);
  } catch (const std::exception&) {
    // Not recorded: the next start asks again.
  }
}

void TTolvMain::StopUpdateCheck()
{
  if (!FUpdaterThread) return;
  disconnect(FUpdaterThread.get(), nullptr, this, nullptr);
  FUpdaterThread->Abort = true;
  FUpdaterThread->wait();
}

void TTolvMain::CheckForUpdatesManually()
{
  TUpdater updater("");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool found = updater.CheckForUpdate();
  QApplication::restoreOverrideCursor();
  if (!found) {
    ShowInfoBox(this, LangQ("lang.msg_info_nonewversion"));
    return;
  }
  if (AskYesNo(this, LangQ("lang.msg_info_newversion"))) OpenMakerPage("download/");
}
