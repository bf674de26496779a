/*
 * Checks that unchecked check boxes, radio buttons and check cells in tree and table views stay
 * visible in both light and dark mode. It shows a window, grabs it, and measures the strongest
 * contrast inside each indicator's area against a background pixel right next to it. ButtonProbe
 * and CellProbe give these areas in window coordinates, which match the grabbed image. A second
 * test checks that IndicatorPalette leaves a light palette as it is, and that for a dark one it
 * lifts Window above lightness 128 while keeping Base, Text, WindowText and Highlight.
 */
#include "desktop/IndicatorStyle.h"
#include "GuiHelper.h"
#include "Startup.h"
#include "app/ColorModeProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// An unchecked indicator and where to look for it: its area, and a point of the background it
// stands on.
struct TProbe {
  QRect Area;
  QPoint Background;
};

TProbe ButtonProbe(QAbstractButton& Button, QStyle::SubElement Indicator)
{
  QStyleOptionButton option;
  option.initFrom(&Button);
  option.text = Button.text();
  // subElementRect is in button coordinates; the offset below moves it and the background point
  // into window coordinates, which match the grabbed image.
  const QRect box = Button.style()->subElementRect(Indicator, &option, &Button);
  const QPoint offset = Button.mapTo(Button.window(), QPoint(0, 0));
  // The gap between the box and its caption.
  return {box.translated(offset), QPoint(box.right() + 2, box.center().y()) + offset};
}

// The check cell of an item view: only the box stands in it, on the row's background.
TProbe CellProbe(QAbstractItemView& View, const QModelIndex& Index)
{
  // visualRect is in viewport coordinates, so the viewport's position in the window is added.
  const QRect cell = View.visualRect(Index).translated(View.viewport()->mapTo(View.window(), QPoint(0, 0)));
  // The area is one pixel narrower on each side, and the background is sampled one pixel inside
  // the cell's right edge.
  return {cell.adjusted(1, 0, -1, 0), QPoint(cell.right() - 1, cell.center().y())};
}

TEST(IndicatorStyleTest, UncheckedBoxesStandOutInLightAndDark)
{
  // Kept for the whole test while ApplyColorMode switches the application between the two modes.
  TColorModeRestorer restorer;
  for (const char* mode : {"light", "dark"}) {
    ApplyColorMode(*qApp, mode);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* check = new QCheckBox("Case sensitive");
    auto* radio = new QRadioButton("Absolute date and time");
    auto* tree = new QTreeWidget;
    // Without root decoration, column 0 holds only the check box.
    tree->setRootIsDecorated(false);
    tree->setColumnCount(2);
    auto* treeItem = new QTreeWidgetItem(tree, {"", "name.txt"});
    treeItem->setCheckState(0, Qt::Unchecked);
    auto* table = new QTableView;
    auto* model = new QStandardItemModel(2, 2, table);
    auto* cell = new QStandardItem;
    cell->setCheckable(true);
    cell->setCheckState(Qt::Unchecked);
    model->setItem(0, 0, cell);
    table->setModel(model);
    for (QWidget* w : std::initializer_list<QWidget*>{check, radio, tree, table}) layout->addWidget(w);
    window.resize(400, 400);
    window.show();
    // Processing events lets the layout place and paint the widgets before the probes read their
    // positions.
    QCoreApplication::processEvents();
    const struct {
      const char* Name;
      TProbe Probe;
    } rows[] = {
      {"check box", ButtonProbe(*check, QStyle::SE_CheckBoxIndicator)},
      {"radio button", ButtonProbe(*radio, QStyle::SE_RadioButtonIndicator)},
      {"list view", CellProbe(*tree, tree->model()->index(0, 0))},
      {"grid", CellProbe(*table, model->index(0, 0))},
    };
    // One grab per mode; every probe reads that same image.
    const QImage image = window.grab().toImage();
    for (const auto& row : rows) {
      const QColor background = image.pixelColor(row.Probe.Background);
      EXPECT_GE(StrongestContrast(image, row.Probe.Area, background), VisibleFrameContrast) << mode << " " << row.Name;
    }
  }
}

TEST(IndicatorStyleTest, OnlyDarkPalettesChangeAndOnlyTheFrameSource)
{
  QPalette light;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  light.setColor(QPalette::Base, Qt::white);
  // A palette with a light Window must come back equal in every role.
  EXPECT_EQ(TIndicatorStyle::IndicatorPalette(light), light);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  const QPalette drawn = TIndicatorStyle::IndicatorPalette(dark);
  // For the dark palette only Window is required to become light; the loop below requires the
  // other four roles to stay as they were.
  EXPECT_GT(drawn.color(QPalette::Window).lightness(), 128);
  for (auto role : {QPalette::Base, QPalette::Text, QPalette::WindowText, QPalette::Highlight})
    EXPECT_EQ(drawn.color(role), dark.color(role)) << role;
}

} // namespace
