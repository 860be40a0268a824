// Finding the Win32 top-level window that Wine shows as a given X window.
#include "win32_x11_window.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

// The property under which Wine's X11 driver keeps the X window of a top-level window.
static const char WINE_X11_WINDOW_PROP[] = "__wine_x11_whole_window";

struct WindowSearch {
    uintptr_t xid;
    HWND found;
};

static BOOL CALLBACK MatchX11Window(HWND window, LPARAM param) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    if (reinterpret_cast<uintptr_t>(GetPropA(window, WINE_X11_WINDOW_PROP)) == search->xid) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindWineX11Window(const char* program, const char* xid) {
    WindowSearch search = {uintptr_t(strtoul(xid, nullptr, 0)), nullptr};
    EnumWindows(MatchX11Window, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        fprintf(stderr, "%s: no top-level window has X window %s\n", program, xid);
    }
    return search.found;
}
