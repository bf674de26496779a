#include "GuiHelper.h"
#include "WindowOwner.h"
#include "engine/items/BatchList.h"
#include "settings/Config.h"
#include "settings/WindowPlacement.h"
#include "util/FileUtils.h"
#include "util/PlatformUtils.h"
#include "strings/Lang.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSignalBlocker>
#include <QDesktopServices>
#include <QPalette>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <cmath>

std::string TAppGuiHelper::PreferredColorMode;
bool TAppGuiHelper::IsDarkMode = false;
QColor TAppGuiHelper::ErrorColor(0xFF, 0x1B, 0x25);
QColor TAppGuiHelper::OkVariantColor(0x00, 0x00, 0xFF);
QColor TAppGuiHelper::WarningColor(0xFF, 0x80, 0x00);
QColor TAppGuiHelper::UnchangedColor(128, 128, 128);
QColor TAppGuiHelper::PanelColor;

namespace {

const char* const HelpKeywordProperty = "helpKeyword";

// The box layout below Root that holds Widget directly, or none.
QBoxLayout* FindBoxLayoutOf(QLayout* Root, QWidget* Widget)
{
  if (!Root) return nullptr;
  auto* box = qobject_cast<QBoxLayout*>(Root);
  if (box && box->indexOf(Widget) >= 0) return box;
  for (int i = 0; i < Root->count(); ++i)
    if (QBoxLayout* found = FindBoxLayoutOf(Root->itemAt(i)->layout(), Widget)) return found;
  return nullptr;
}

TWindowTraits TraitsOf(const QWidget* Form)
{
  TWindowTraits t;
  t.IsMainWindow = qobject_cast<const QMainWindow*>(Form) != nullptr;
  const QSize min = Form->minimumSize(), max = Form->maximumSize();
  t.Resizable = min != max;
  t.HasMaximizeBox = t.Resizable && (t.IsMainWindow || Form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  return t;
}

} // namespace

int TAppGuiHelper::ScaleToMonitor(int Value, int BaseDensity)
{
  if (BaseDensity <= 0 || BaseDensity == 96) return Value;
  return static_cast<int>(std::lround(Value * 96.0 / BaseDensity));
}

void TAppGuiHelper::InitThemeColors()
{
  // The mode chosen at start-up counts: a changed setting takes effect at the next start.
  if (PreferredColorMode == "dark")
    InitThemeColors(true);
  else if (PreferredColorMode == "light")
    InitThemeColors(false);
  else
    // A desktop palette that is dark without the desktop saying so (a dark colour scheme of
    // another name) still needs the dark colours on it.
    InitThemeColors(IsSystemDarkTheme() || IsDarkPalette(QGuiApplication::palette()));
}

bool TAppGuiHelper::IsDarkPalette(const QPalette& Palette)
{
  return Palette.color(QPalette::Window).lightness() < 128;
}

void TAppGuiHelper::InitThemeColors(bool Dark)
{
  IsDarkMode = Dark;
  ErrorColor = Dark ? QColor(0xFF, 0x34, 0x44) : QColor(0xFF, 0x1B, 0x25);
  OkVariantColor = QColor(0x00, 0x00, 0xFF);
  WarningColor = QColor(0xFF, 0x80, 0x00);
  UnchangedColor = QColor(128, 128, 128);
  PanelColor = QPalette().color(QPalette::Dark);
}

void TAppGuiHelper::AdjustButtons(QWidget*) {}

void TAppGuiHelper::AdjustButton(QAbstractButton*) {}

void TAppGuiHelper::ArrangeDialogButtons(QAbstractButton* First, QAbstractButton* Second)
{
  QWidget* parent = First->parentWidget();
  if (!parent) return;
  QBoxLayout* box = FindBoxLayoutOf(parent->layout(), First);
  if (box && (!Second || box->indexOf(Second) >= 0)) {
    // Laid-out buttons: put them last in their row, First before Second.
    box->removeWidget(First);
    if (Second) box->removeWidget(Second);
    box->addWidget(First);
    if (Second) box->addWidget(Second);
    return;
  }
  const int gap = ScaleToMonitor(10);
  const int width = parent->contentsRect().width();
  if (Second) {
    Second->move(width - Second->width() - gap, Second->y());
    First->move(Second->x() - First->width() - gap, First->y());
  } else {
    First->move(width - First->width() - gap, First->y());
  }
}

void TAppGuiHelper::ArrangeDialogButton(QAbstractButton* Only) { ArrangeDialogButtons(Only, nullptr); }

void TAppGuiHelper::SetHelpKeyword(QWidget* Control, const QString& Keyword)
{
  Control->setProperty(HelpKeywordProperty, Keyword);
}

QString TAppGuiHelper::HelpKeyword(const QWidget* Control)
{
  return Control ? Control->property(HelpKeywordProperty).toString() : QString();
}

QString TAppGuiHelper::FindHelpKeyword(QWidget* Form, QWidget* Control)
{
  if (!Control) return {};
  for (QWidget* w = Control; w && w != Form; w = w->parentWidget()) {
    QString keyword = HelpKeyword(w);
    if (!keyword.isEmpty()) return keyword;
  }
  return HelpKeyword(Form);
}

QString TAppGuiHelper::UserGuideAddress(const QString& Page)
{
  // The guide lives on the maker's site, which the user configures; only a secure address counts.
  QString site = QString::fromStdString(Config.MainUserGuideSite).trimmed();
  while (site.endsWith('/')) site.chop(1);
  if (Page.isEmpty() || !site.startsWith("https://", Qt::CaseInsensitive) || site.size() <= 8) return {};
  return site + "/user_guide/v4/" + Page;
}

void TAppGuiHelper::OpenUserGuide(const QString& Page)
{
  const QString address = UserGuideAddress(Page);
  if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
}

void TAppGuiHelper::ShowHelpForControl(QWidget* Form, QWidget* Control)
{
  if (!Control) return;
  OpenUserGuide(FindHelpKeyword(Form, Control));
}

void TAppGuiHelper::SaveFormBounds(QWidget* Form)
{
  TWindowSize& saved = Config.GetWindowSize(Form->objectName().toStdString());
  // The inside's corner, which is what a restored window is placed by.
  const QPoint pos = Form->geometry().topLeft();
  RecordWindowPlacement(saved, pos.x(), pos.y(), Form->width(), Form->height(), Form->isMaximized(),
                        static_cast<int32_t>(QGuiApplication::screens().size()), TraitsOf(Form));
}

void TAppGuiHelper::RestoreFormBounds(QWidget* Form)
{
  const TWindowSize& saved = Config.GetWindowSize(Form->objectName().toStdString());
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  const TPlacementDecision d =
    DecideWindowPlacement(saved, {desk.x(), desk.y(), desk.width(), desk.height()},
                          static_cast<int32_t>(QGuiApplication::screens().size()), TraitsOf(Form));
  if (d.RestoreSize) Form->resize(d.Width, d.Height);
  if (d.RestorePosition && CanPlaceWindows()) {
    // Placed as it is shown: a window moved before it has its native window is placed by
    // its frame's corner, a dialog's by its inside's, depending on the window manager.
    // A maximized window keeps the place as its normal one.
    if (d.Maximize)
      Form->move(d.Left, d.Top);
    else
      MoveInsideWhenShown(Form, QPoint(d.Left, d.Top));
  } else if (d.CenterOverOwner) {
    // Forms restore their placement as they are built, before their layout gives them their
    // size: centred with that size they would hang off to the lower right.
    CenterOverOwnerWhenShown(Form);
  }
  if (d.Maximize) Form->setWindowState(Form->windowState() | Qt::WindowMaximized);
}

void TAppGuiHelper::FillApplyToCombo(QComboBox* Combo)
{
  if (Combo->count() > 0) return;
  for (const char* name : {"lang.txtname", "lang.txtextension", "lang.txtnameandextension"})
    Combo->addItem(QString::fromStdString(LangText(name)));
  Combo->setCurrentIndex(0);
}

void TAppGuiHelper::FillBatchModeCombo(QComboBox* Combo, bool AllowCopy)
{
  const int selected = Combo->currentIndex() >= 0 ? Combo->currentData().toInt() : 0;
  {
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    for (int mode = 0; mode <= (AllowCopy ? 2 : 1); ++mode)
      Combo->addItem(QString::fromStdString(BatchModeToDisplayStr(mode)), mode);
  }
  const int index = Combo->findData(selected);
  Combo->setCurrentIndex(index >= 0 ? index : 0);
}

void TAppGuiHelper::RemoveItemsByResult(int, TBatchList& List)
{
  if (List.Count() == 0) return;
  for (int32_t i = List.Count() - 1; i >= 0; --i) {
    TRenInfo& item = List.GetItem(i);
    if (item.ErrorCode() > 100 && item.ErrorCode() != 115) List.Delete(&item);
  }
  ClearNameCounts();
}
