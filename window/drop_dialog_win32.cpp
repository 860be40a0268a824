// The drop dialog's procedure, and the message filter it opens for drops from less
// privileged processes.
#include "drop_dialog.h"

#include "handle_drop.h"
#include "instance.h"
#include "resource.h"

#include <windows.h>

typedef BOOL(WINAPI* ChangeWindowMessageFilterProc)(UINT message, DWORD flag);

// Sent with WM_DROPFILES when files are dropped across an integrity level; no header names it.
static const UINT WM_COPYGLOBALDATA = 0x0049;

static const UINT FILTERED_MESSAGES[] = {WM_DROPFILES, WM_COPYDATA, WM_COPYGLOBALDATA};

// Looked up at run time: systems before Vista lack the function and need no filter.
static void OpenMessageFilter() {
    HMODULE user32 = LoadLibraryA("user32.dll");
    FARPROC address = GetProcAddress(user32, "ChangeWindowMessageFilter");
    if (address == NULL) {
        return;
    }
    // Through void (*)(), the one pointer type GCC lets stand for any function.
    ChangeWindowMessageFilterProc changeFilter =
        reinterpret_cast<ChangeWindowMessageFilterProc>(reinterpret_cast<void (*)()>(address));
    for (UINT message : FILTERED_MESSAGES) {
        changeFilter(message, MSGFLT_ADD);
    }
}

INT_PTR CALLBACK DropDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HICON icon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_MAIN));
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        OpenMessageFilter();
        break;
    }
    case WM_DROPFILES:
        HandleDrop(reinterpret_cast<HDROP>(wParam));
        break;
    case WM_CLOSE:
        EndDialog(window, static_cast<INT_PTR>(wParam));
        break;
    }
    return FALSE;
}
