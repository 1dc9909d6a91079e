// The launcher program: its application object; main comes with the application layer.
#include "PlaygateDui/PlaygateDui.h"

CPlaygateDuiApp theApp;
