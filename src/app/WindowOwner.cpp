#include "WindowOwner.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {
const char* const OwnerProperty = "tolvOwner";
}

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
  const QPointer<QWidget> owner = Window->property(OwnerProperty).value<QPointer<QWidget>>();
  const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                 : QGuiApplication::primaryScreen()->availableGeometry();
  Window->move(area.center() - QPoint(Window->width() / 2, Window->height() / 2));
}
