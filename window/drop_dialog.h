// The dialog procedure of the drop dialog.
#pragma once

#include <windows.h>

// Sets the small icon and opens the message filter at WM_INITDIALOG, converts the dropped
// files at WM_DROPFILES and ends the dialog at WM_CLOSE. Returns FALSE for every message.
INT_PTR CALLBACK DropDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
