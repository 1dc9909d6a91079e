#pragma once
// The per-user entry of the installed programs list that the installer writes and the
// uninstaller reads and removes.
#include "Common/files/InstallNames.h"
