#include "desktop/PortalTheme.h"
#include "util/PlatformUtils.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

int ReadPortalColorScheme(const QDBusConnection& Bus, int TimeoutMs)
{
  if (!Bus.isConnected()) return 0;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  // Events keep flowing while the portal answers, and our own timer ends the wait: a portal
  // that never answers (or an answer whose wake-up gets lost) never freezes the window.
  QDBusPendingCall pending = Bus.asyncCall(call, TimeoutMs);
  if (!pending.isFinished()) {
    QEventLoop loop;
    QDBusPendingCallWatcher watcher(pending);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(TimeoutMs + 100, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!pending.isFinished() || pending.isError()) return 0;
  const QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  // The value comes wrapped in one or two variants.
  QVariant value = reply.arguments().first();
  for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth)
    value = value.value<QDBusVariant>().variant();
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  return ok && (scheme == 1 || scheme == 2) ? static_cast<int>(scheme) : 0;
}

void InstallPortalColorSchemeHook()
{
  SetColorSchemeHook([] { return ReadPortalColorScheme(QDBusConnection::sessionBus()); });
}
