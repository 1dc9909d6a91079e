#pragma once
// The message both programs' windows give for a chosen folder the Windows path form cannot
// carry: why, then the folder as the user saw it.
#include "Tabrix/core/AutoString.h"
#include "platform/window/FolderPicker.h"

AString FolderRefusalText(const platform::window::ChosenFolder& folder);
