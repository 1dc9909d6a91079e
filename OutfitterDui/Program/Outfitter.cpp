// The installer program: its application object; main comes with the application layer.
#include "OutfitterDui/OutfitterDui.h"

COutfitterDuiApp theApp;
