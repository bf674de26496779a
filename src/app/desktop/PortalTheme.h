#pragma once
#include <QDBusConnection>

// The desktop portal's colour-scheme preference ("org.freedesktop.appearance"
// "color-scheme"): 1 dark, 2 light, 0 for no preference or no answer. GNOME's and Plasma's
// portals give it; Qt 6.4 cannot tell by itself.
int ReadPortalColorScheme(const QDBusConnection& Bus, int TimeoutMs = 1000);

// Lets the system dark-theme question ask the portal on the session bus first.
void InstallPortalColorSchemeHook();
