#pragma once
// Stands in for the skinned message box until it exists: without a display nobody can answer,
// so the texts go to the normal log and the box counts as closed.
#include "platform/os/WinTypes.h"

// Answers 0 (closed with its close button); the styles of the three buttons are not shown.
int ShowMessageBox(HWND parent, const char* content, const char* detail, int style1, int style2,
                   int style3);
