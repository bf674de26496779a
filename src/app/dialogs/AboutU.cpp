/*
 * Shows the program name with its version and links to the maker's site and forum, hiding each
 * link whose address is not configured. Bounds are restored when the dialog is created and saved
 * in the destructor, and the dialog deletes itself on close. Owner, centring and link colour are
 * set once, on the first show. Clicks on the link labels are caught by the dialog's mouse release
 * and routed by the child widget under the pointer.
 */
#include "dialogs/AboutU.h"
#include "ui_AboutU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "WindowOwner.h"
#include "main/MainU.h"
#include "main/Updater.h"
#include "settings/Config.h"
#include "util/Identity.h"

#include <QMouseEvent>

TAbout::TAbout(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TAbout>())
{
  ui->setupUi(this);
  FormCreate();
}

TAbout::~TAbout() { FormDestroy(); }

QString TAbout::ProgramNameText(bool Portable)
{
  // 4030000 reads 4.03.00: the first digit, then two and two.
  const QString digits = QString::number(BuildNumber);
  QString text = QString::fromUtf8(ProductName.data(), static_cast<int>(ProductName.size())) + " " + digits.left(1) +
                 "." + digits.mid(1, 2) + "." + digits.mid(3, 2);
  if (Portable) text += "p";
  return text;
}

void TAbout::FormCreate()
{
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  TAppGuiHelper::RestoreFormBounds(this);
  // A portable installation gets the "p" suffix.
  ui->lblProgramName->setText(ProgramNameText(Config.IsPortable()));
  QFont bold = ui->lblProgramName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ui->lblProgramName->setFont(bold);
  // The links show the addresses; without a configured site there is nothing to show.
  const QString site = QString::fromStdString(TUpdater::SiteAddress(""));
  const QString forum = QString::fromStdString(TUpdater::SiteAddress("forum_show"));
  ui->lblWebsiteLink->setText(site);
  ui->lblForumLink->setText(forum);
  ui->lblWebsiteLink->setVisible(!site.isEmpty());
  // The forum caption hides with its link, so no bare label is left.
  ui->lblForumText->setVisible(!forum.isEmpty());
  ui->lblForumLink->setVisible(!forum.isEmpty());
  connect(ui->btnClose, &QAbstractButton::clicked, this, &QDialog::accept);
}

void TAbout::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // FShown limits FormShow to the first show, so showing the dialog again does not re-centre it or
  // recolour the links.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TAbout::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  if (parentWidget()) {
    SetWindowOwner(this, parentWidget());
    CenterOverOwner(this);
  }
  // Blue links, but the default text colour in the dark theme, where blue is hard to read.
  const QColor link = TAppGuiHelper::IsDarkMode ? QColor() : QColor(Qt::blue);
  SetTextColor(ui->lblWebsiteLink, link);
  SetTextColor(ui->lblForumLink, link);
}

void TAbout::mouseReleaseEvent(QMouseEvent* Event)
{
  // QLabel has no click signal, so the dialog checks which label lies under the release point.
  QWidget* under = childAt(Event->position().toPoint());
  if (under == ui->lblWebsiteLink)
    lblWebsiteLinkClick();
  else if (under == ui->lblForumLink)
    lblForumLinkClick();
  // The base handler runs after any link opens, whether or not a label was hit.
  QDialog::mouseReleaseEvent(Event);
}

void TAbout::lblWebsiteLinkClick() { TTolvMain::OpenMakerPage(""); }

void TAbout::lblForumLinkClick() { TTolvMain::OpenMakerPage("forum_show"); }

// Called from the destructor, so bounds are saved however the dialog goes away.
void TAbout::FormDestroy() { TAppGuiHelper::SaveFormBounds(this); }
