#include "methods/FlowLayout.h"

#include <QWidget>
#include <algorithm>

TFlowLayout::TFlowLayout(QWidget* Parent, int Spacing) : QLayout(Parent), FSpacing(Spacing)
{
  setContentsMargins(0, 0, 0, 0);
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
  for (const QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TFlowLayout::sizeHint() const { return minimumSize(); }

void TFlowLayout::setGeometry(const QRect& Rect)
{
  QLayout::setGeometry(Rect);
  DoLayout(Rect, true);
}

int TFlowLayout::DoLayout(const QRect& Rect, bool Apply) const
{
  const QMargins m = contentsMargins();
  const QRect area = Rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x(), y = area.y(), rowHeight = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + FSpacing;
      rowHeight = 0;
    }
    if (Apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + FSpacing;
    rowHeight = std::max(rowHeight, hint.height());
  }
  return y + rowHeight - Rect.y() + m.bottom();
}
