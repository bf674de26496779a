/*
 * A QLayout that places its items in rows and wraps at the available width. DoLayout does both the
 * measuring and the placing: heightForWidth calls it without applying, and setGeometry calls it
 * with applying and then raises the parent's minimum height to the height it used. WrapRow moves
 * the widgets of an existing horizontal box layout into a new flow layout. The layout owns its
 * items and deletes them in its destructor.
 */
#include "methods/FlowLayout.h"

#include <QBoxLayout>
#include <QWidget>
#include <algorithm>
#include <vector>

TFlowLayout::TFlowLayout(QWidget* Parent, int Spacing) : QLayout(Parent), FSpacing(Spacing)
{
  setContentsMargins(0, 0, 0, 0);
}

TFlowLayout* TFlowLayout::WrapRow(QWidget* Row)
{
  // Only a box layout can be wrapped; for anything else the result is nullptr and the row stays as
  // it was.
  auto* box = qobject_cast<QBoxLayout*>(Row->layout());
  if (!box) return nullptr;
  const QMargins margins = box->contentsMargins();
  const int spacing = box->spacing();
  std::vector<std::pair<QWidget*, bool>> widgets;
  bool right = false;
  // Taking index 0 until it returns nothing empties the box. Every widget after the first spacer
  // is marked for the right edge.
  while (QLayoutItem* item = box->takeAt(0)) {
    if (item->widget()) widgets.emplace_back(item->widget(), right);
    else if (item->spacerItem()) right = true;
    delete item;
  }
  // A widget holds only one layout, so the old box must be gone before the new layout is set on
  // Row.
  delete box;
  auto* flow = new TFlowLayout(Row, spacing);
  flow->setContentsMargins(margins);
  for (const auto& [widget, atRight] : widgets) {
    flow->addWidget(widget);
    if (atRight) flow->setAlignment(widget, Qt::AlignRight);
  }
  return flow;
}

TFlowLayout::~TFlowLayout()
{
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* Item) { FItems.append(Item); }

QLayoutItem* TFlowLayout::itemAt(int Index) const { return Index >= 0 && Index < FItems.size() ? FItems[Index] : nullptr; }

QLayoutItem* TFlowLayout::takeAt(int Index) { return Index >= 0 && Index < FItems.size() ? FItems.takeAt(Index) : nullptr; }

int TFlowLayout::heightForWidth(int Width) const { return DoLayout(QRect(0, 0, Width, 0), false); }

QSize TFlowLayout::minimumSize() const
{
  QSize size;
  // The minimum is the largest single item plus the margins, enough for a row of one item.
  for (const QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const { return minimumSize(); }

void TFlowLayout::setGeometry(const QRect& Rect)
{
  QLayout::setGeometry(Rect);
  const int height = DoLayout(Rect, true);
  // A parent layout short of room would squeeze the panel to one row and cut off the rest:
  // the rows that this width needs are the panel's minimum.
  if (QWidget* panel = parentWidget(); panel && panel->minimumHeight() != height) panel->setMinimumHeight(height);
}

int TFlowLayout::DoLayout(const QRect& Rect, bool Apply) const
{
  const QMargins m = contentsMargins();
  const QRect area = Rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int y = area.y();
  std::vector<QLayoutItem*> row;
  int rowWidth = 0, rowHeight = 0;
  auto place = [&] {
    // The right-aligned items at the row's end move to the right edge together.
    size_t right = row.size();
    while (right > 0 && (row[right - 1]->alignment() & Qt::AlignRight)) --right;
    int x = area.x();
    for (size_t i = 0; i < row.size(); ++i) {
      // Example: the area runs from 0 to 199, rowWidth is 150, and one left item of 60 leaves x at
      // 62. The right items take 150-62 = 88, so x becomes max(62, 200-88) = 112 and they end at
      // 199.
      if (i == right) x = std::max(x, area.right() + 1 - (rowWidth - (x - area.x())));
      const QSize hint = row[i]->sizeHint();
      // Each item is centred vertically in its row.
      if (Apply) row[i]->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), hint));
      x += hint.width() + FSpacing;
    }
  };
  for (QLayoutItem* item : FItems) {
    // Hidden items take no room and do not count toward a row.
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // A row is closed only when it already holds an item, so an item wider than the area still
    // gets a row of its own.
    if (!row.empty() && rowWidth + FSpacing + hint.width() > area.width()) {
      place();
      y += rowHeight + FSpacing;
      row.clear();
      rowWidth = rowHeight = 0;
    }
    rowWidth += (row.empty() ? 0 : FSpacing) + hint.width();
    rowHeight = std::max(rowHeight, hint.height());
    row.push_back(item);
  }
  if (!row.empty()) place();
  // Example: Rect.y is 0 with top and bottom margins of 4, and there is one row 20 high. The
  // result is 4+20-0+4 = 28. With no visible items only the margins are left.
  return y + rowHeight - Rect.y() + m.bottom();
}
