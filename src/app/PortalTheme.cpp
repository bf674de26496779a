#include "PortalTheme.h"
#include "util/PlatformUtils.h"

#include <QDBusMessage>
#include <QDBusVariant>

int ReadPortalColorScheme(const QDBusConnection& Bus, int TimeoutMs)
{
  if (!Bus.isConnected()) return 0;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  // Events keep flowing while the portal answers, so a slow portal never freezes the window.
  const QDBusMessage reply = Bus.call(call, QDBus::BlockWithGui, TimeoutMs);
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
