// The module handle, taken at entry and read for the dialog template and the icon.
#pragma once

#include <windows.h>

extern HINSTANCE hInstance;
