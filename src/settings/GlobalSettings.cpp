/*
 * Reads the data-folder location from the global ini; a missing value gives 0, per user.
 */
#include "settings/GlobalSettings.h"

#include "settings/AppPath.h"
#include "util/IniFile.h"

void TGlobalSettings::Load()
{
  TIniFile ini;
  ini.LoadFromFile(GetAppPath(apkGlobalSettings));
  Location = ini.ReadInteger("globalsettings", "location", 0);
}
