// Conversion of the files of one drop.
#pragma once

#include <windows.h>

// After windows.h, whose types it builds on.
#include <shellapi.h>

// Converts the dropped files from the last-listed to the first, then releases the drop.
// Keeps all its state in the call: a drop made while the error box is up comes in nested.
void HandleDrop(HDROP drop);
