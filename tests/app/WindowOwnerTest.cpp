/*
 * Checks where dialogs open relative to their owner window: centred over it using their laid-out
 * size, pulled back onto the screen, at a stored place only when that place is on the desktop,
 * where they were last closed, and in the screen's middle when they have no owner. The fixture
 * places Owner on the primary screen before any dialog is created, because centring is measured
 * against the owner's geometry when the dialog is shown. Shown takes ownership of a new dialog,
 * shows it and drains the event queue, so placement done on show has happened before anything is
 * read. DialogKinds holds one factory per dialog, so each placement test covers every dialog the
 * same way.
 */
#include "WindowOwner.h"
#include "app/TempSettings.h"
#include "batch/NameCollisionRuleU.h"
#include "batch/PreRenamingU.h"
#include "dialogs/AboutU.h"
#include "dialogs/AddFolderChoiceU.h"
#include "dialogs/CSVSettingsU.h"
#include "dialogs/CommandLineU.h"
#include "dialogs/SettingsU.h"
#include "methods/BatchMethodConditionU.h"
#include "settings/Config.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WindowOwnerTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // The available geometry leaves out areas such as task bars, so every offset and containment
    // check here is made against the usable part of the primary screen.
    Screen = QGuiApplication::primaryScreen()->availableGeometry();
  }
  // A main window of the given size at Offset from the screen's top-left corner.
  void PlaceOwner(QPoint Offset, QSize Size)
  {
    Owner.setGeometry(QRect(Screen.topLeft() + Offset, Size));
    Owner.show();
    // Draining events lets the window system apply the geometry and the show before a test reads
    // positions back.
    QCoreApplication::processEvents();
  }
  static std::unique_ptr<QDialog> Shown(QDialog* Dialog)
  {
    // Owning the dialog means it is deleted at the end of each loop pass, even when an EXPECT in
    // that pass fails.
    std::unique_ptr<QDialog> d(Dialog);
    d->show();
    QCoreApplication::processEvents();
    return d;
  }

  QRect Screen;
  QWidget Owner;
};

struct TDialogKind {
  const char* Name;
  // Create is handed the owner and returns a new dialog parented to it; Shown then takes ownership
  // of that dialog.
  std::function<QDialog*(QWidget*)> Create;
};

const TDialogKind DialogKinds[] = {
  {"Settings", [](QWidget* O) { return new TSettings(O); }},
  {"Condition", [](QWidget* O) { return new TfrmBatchMethodCondition(O); }},
  {"Name collision rule", [](QWidget* O) { return new TfrmNameCollisionRule(O); }},
  {"Command line", [](QWidget* O) { return new TfrmCommandLine(O); }},
  {"Add folder choice", [](QWidget* O) { return new TfrmAddFolderChoice(O); }},
  {"CSV settings", [](QWidget* O) { return new TfrmCSVSettings(O); }},
  {"Start renaming", [](QWidget* O) { return new TPreRenaming(O, [] { return false; }); }},
  {"About", [](QWidget* O) { return new TAbout(O); }},
};

TEST_F(WindowOwnerTest, DialogsOpenCentredOverTheirOwnerWithTheirLaidOutSize)
{
  // The owner sits fully on the screen, so the centre checks are not disturbed by the on-screen
  // correction that the next test covers.
  PlaceOwner({10, 0}, {760, 600});
  for (const TDialogKind& kind : DialogKinds) {
    const auto d = Shown(kind.Create(&Owner));
    // Centred with the size its layout gave it, not with a size from before it was laid out.
    EXPECT_GE(d->width(), d->minimumSizeHint().width()) << kind.Name;
    EXPECT_GE(d->height(), d->minimumSizeHint().height()) << kind.Name;
    // A 2 pixel tolerance allows for halving odd size differences, for example a 301 pixel wide
    // dialog over a 760 pixel wide owner.
    EXPECT_NEAR(d->geometry().center().x(), Owner.geometry().center().x(), 2) << kind.Name;
    EXPECT_NEAR(d->geometry().center().y(), Owner.geometry().center().y(), 2)
        << kind.Name << " " << d->height() << " " << Owner.height();
    d->close();
  }
}

TEST_F(WindowOwnerTest, ACentredDialogStaysOnTheScreen)
{
  // The owner reaches past the screen's lower right corner.
  PlaceOwner({Screen.width() - 300, Screen.height() - 200}, {700, 560});
  for (const TDialogKind& kind : DialogKinds) {
    const auto d = Shown(kind.Create(&Owner));
    // frameGeometry includes the window decorations, so the whole frame, not just the client area,
    // has to fit on the screen.
    EXPECT_TRUE(Screen.contains(d->frameGeometry())) << kind.Name;
    d->close();
  }
}

TEST_F(WindowOwnerTest, AStoredPlacementIsUsedOnlyWhereItIsOnTheDesktop)
{
  PlaceOwner({20, 10}, {700, 560});
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  // The rows set the rule: a stored left edge 100 pixels before the desktop's right edge is still
  // used, but a top only 99 pixels above the bottom is not, and neither is a point past either
  // side.
  const struct {
    const char* Name;
    int Left, Top;
    bool Used;
  } rows[] = {
    {"inside", desk.x() + 30, desk.y() + 40, true},
    {"100 pixels before the right edge", desk.x() + desk.width() - 100, desk.y() + 40, true},
    {"past the right edge", desk.x() + desk.width() + 500, desk.y() + 40, false},
    {"within 100 pixels of the bottom", desk.x() + 30, desk.y() + desk.height() - 99, false},
    {"left of the desktop", desk.x() - 400, desk.y() + 40, false},
  };
  for (const auto& row : rows) {
    TWindowSize& stored = Config.GetWindowSize("Settings");
    stored.Left = row.Left;
    stored.Top = row.Top;
    // The stored monitor count is set to the current number of screens, so each row differs from
    // the others only in its position.
    stored.Monitors = static_cast<int32_t>(QGuiApplication::screens().size());
    const auto d = Shown(new TSettings(&Owner));
    if (row.Used) {
      EXPECT_EQ(d->geometry().topLeft(), QPoint(row.Left, row.Top)) << row.Name;
    } else {
      EXPECT_NEAR(d->geometry().center().x(), Owner.geometry().center().x(), 2) << row.Name;
      EXPECT_NEAR(d->geometry().center().y(), Owner.geometry().center().y(), 2) << row.Name;
    }
    d->reject();
  }
}

TEST_F(WindowOwnerTest, AReopenedDialogOpensWhereItWasClosed)
{
  PlaceOwner({20, 10}, {700, 560});
  QRect closedAt;
  {
    const auto d = Shown(new TfrmBatchMethodCondition(&Owner));
    // An odd offset makes the closed position differ from the centred one, so reopening at the
    // centre would fail the check.
    d->move(d->pos() + QPoint(37, -21));
    closedAt = d->geometry();
    d->reject();
  }
  // Two reopenings catch a position that grows by the frame size each time it is saved and
  // restored.
  for (int again = 0; again < 2; ++again) {
    const auto d = Shown(new TfrmBatchMethodCondition(&Owner));
    EXPECT_EQ(d->geometry(), closedAt) << "not moved by its frame at every opening";
    d->reject();
  }
}

TEST_F(WindowOwnerTest, AWindowWithoutOwnerOpensInTheMiddleOfTheScreen)
{
  QDialog d;
  d.resize(300, 200);
  // With no owner, the centring falls back to the middle of the screen, as the checks below
  // expect.
  CenterOverOwnerWhenShown(&d);
  d.show();
  QCoreApplication::processEvents();
  EXPECT_NEAR(d.geometry().center().x(), Screen.center().x(), 2);
  EXPECT_NEAR(d.geometry().center().y(), Screen.center().y(), 2);
}

} // namespace
