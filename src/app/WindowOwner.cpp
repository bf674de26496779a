#include "WindowOwner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const char* const OwnerProperty = "tolvOwner";

QWidget* OwnerOf(const QWidget* Window)
{
  const QVariant given = Window->property(OwnerProperty);
  if (given.isValid()) return given.value<QPointer<QWidget>>().data();
  return Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
}

QMargins FrameOf(const QWidget* Window)
{
  const QRect inside = Window->geometry(), outside = Window->frameGeometry();
  return {inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
          outside.bottom() - inside.bottom()};
}

// Places its window when the window is first shown, then leaves: the window's layout has
// given it its size by then, and it has its native window.
class TPlaceOnFirstShow : public QObject {
public:
  TPlaceOnFirstShow(QWidget* Window, std::function<void(QWidget*)> Place) : QObject(Window), FPlace(std::move(Place))
  {
    Window->installEventFilter(this);
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (Event->type() == QEvent::Show && !Event->spontaneous()) {
      Watched->removeEventFilter(this);
      FPlace(static_cast<QWidget*>(Watched));
      deleteLater();
    }
    return false;
  }

private:
  std::function<void(QWidget*)> FPlace;
};

} // namespace

bool CanPlaceWindows() { return !QGuiApplication::platformName().startsWith("wayland"); }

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
  // the one the owner has, around the place where the window is put now.
  QMargins frame = FrameOf(Window);
  const bool framed = !frame.isNull();
  if (!framed && owner) frame = FrameOf(owner);
  const int width = Window->width() + frame.left() + frame.right();
  const int height = Window->height() + frame.top() + frame.bottom();
  int left = area.left() + (area.width() - width) / 2;
  int top = area.top() + (area.height() - height) / 2;
  // Whole on the screen where it fits; its top-left corner on it in any case.
  left = std::max(std::min(left, available.left() + available.width() - width), available.left());
  top = std::max(std::min(top, available.top() + available.height() - height), available.top());
  // A framed window is moved by its frame; one without a frame yet by its inside, once it
  // has its native window.
  if (!framed && Window->testAttribute(Qt::WA_WState_Created)) {
    left += frame.left();
    top += frame.top();
  }
  Window->move(left, top);
}

void CenterOverOwnerWhenShown(QWidget* Window)
{
  if (Window->isVisible())
    CenterOverOwner(Window);
  else
    new TPlaceOnFirstShow(Window, &CenterOverOwner);
}

void MoveInsideWhenShown(QWidget* Window, QPoint Inside)
{
  if (!CanPlaceWindows()) return;
  // A window without its frame yet is placed by its inside; a framed one by its frame.
  auto place = [Inside](QWidget* W) {
    if (W->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QMargins frame = FrameOf(W);
    const QPoint corner = Inside - QPoint(frame.left(), frame.top());
    // A move to where the window already is would leave its placement to the window manager.
    if (W->pos() == corner) W->move(corner + QPoint(1, 0));
    W->move(corner);
  };
  if (Window->isVisible())
    place(Window);
  else
    new TPlaceOnFirstShow(Window, place);
}
