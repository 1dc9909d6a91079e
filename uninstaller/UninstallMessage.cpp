#include "uninstaller/UninstallMessage.h"

#include "Tabrix/core/Log.h"

void ShowUninstallMessage(const char* text) { Log(0, "%s", text != nullptr ? text : ""); }
