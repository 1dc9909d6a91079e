// The uninstaller program: its application object; main comes with the application layer.
#include "uninstaller/UnInstallApp.h"

CUnInstallApp theApp;
