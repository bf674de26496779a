#include "WindowOwner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

const char* const OwnerProperty = "tolvOwner";

QWidget* OwnerOf(const QWidget* Window)
{
  const QVariant given = Window->property(OwnerProperty);
  if (given.isValid()) return given.value<QPointer<QWidget>>().data();
  return Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
}

// Wayland clients can neither read nor set their own position.
bool CanPlaceWindows() { return !QGuiApplication::platformName().startsWith("wayland"); }

// Centres its window when the window is first shown, then leaves.
class TCenterOnFirstShow : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::Show && !Event->spontaneous()) {
      Watched->removeEventFilter(this);
      CenterOverOwner(static_cast<QWidget*>(Watched));
      deleteLater();
    }
    return false;
  }
};

} // namespace

void SetWindowOwner(QWidget* Window, QWidget* Owner)
{
  Window->setWindowFlag(Qt::Dialog, true);
  QWidget* top = Owner ? Owner->window() : nullptr;
  Window->setProperty(OwnerProperty, QVariant::fromValue(QPointer<QWidget>(top)));
  if (!top) return;
  Window->winId(); // the native window exists from here on
  if (QWindow* handle = Window->windowHandle()) handle->setTransientParent(top->windowHandle());
}

void CenterOverOwner(QWidget* Window)
{
  if (!CanPlaceWindows()) return;
  const QWidget* owner = OwnerOf(Window);
  if (owner && !owner->isVisible()) owner = nullptr;
  QScreen* screen = owner ? owner->screen() : Window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen->availableGeometry();
  const QRect area = owner ? owner->frameGeometry() : available;
  // Before its first showing the window has no frame yet; the window manager will give it
  // the one the owner has.
  QMargins frame(Window->geometry().left() - Window->frameGeometry().left(),
                 Window->geometry().top() - Window->frameGeometry().top(),
                 Window->frameGeometry().right() - Window->geometry().right(),
                 Window->frameGeometry().bottom() - Window->geometry().bottom());
  if (frame.isNull() && owner)
    frame = QMargins(owner->geometry().left() - area.left(), owner->geometry().top() - area.top(),
                     area.right() - owner->geometry().right(), area.bottom() - owner->geometry().bottom());
  const int width = Window->width() + frame.left() + frame.right();
  const int height = Window->height() + frame.top() + frame.bottom();
  int left = area.left() + (area.width() - width) / 2;
  int top = area.top() + (area.height() - height) / 2;
  // Whole on the screen where it fits; its top-left corner on it in any case.
  left = std::max(std::min(left, available.left() + available.width() - width), available.left());
  top = std::max(std::min(top, available.top() + available.height() - height), available.top());
  Window->move(left, top);
}

void CenterOverOwnerWhenShown(QWidget* Window)
{
  if (Window->isVisible()) {
    CenterOverOwner(Window);
    return;
  }
  Window->installEventFilter(new TCenterOnFirstShow(Window));
}
