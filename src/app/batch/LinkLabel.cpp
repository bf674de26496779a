#include "batch/LinkLabel.h"

#include "AppMessages.h"
#include "GuiHelper.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

TLinkLabel::TLinkLabel(QWidget* Parent) : QLabel(Parent)
{
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  // Reachable from the keyboard too: Tab to it, Space or Enter follows it.
  setFocusPolicy(Qt::TabFocus);
  SetTextColor(this, LinkColor());
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
  QLabel::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) emit clicked();
}

void TLinkLabel::keyPressEvent(QKeyEvent* Event)
{
  if (Event->key() == Qt::Key_Space || Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(Event);
}

// Pure blue cannot be read on a dark background; the dark palette's own link colour can.
QColor LinkColor() { return TAppGuiHelper::IsDarkMode ? QPalette().color(QPalette::Link) : QColor(Qt::blue); }
