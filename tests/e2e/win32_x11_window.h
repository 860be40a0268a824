// Finding the Win32 top-level window that Wine shows as a given X window.
#pragma once

#include <windows.h>

// The top-level window whose X window is `xid`, a number as a command line gives it; or NULL,
// after saying so on the standard error under the name `program`.
HWND FindWineX11Window(const char* program, const char* xid);
