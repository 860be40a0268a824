// The process entry: runs the drop dialog modally, then ends the process with code 0.
#include "drop_dialog.h"
#include "instance.h"
#include "resource.h"

#include <windows.h>

HINSTANCE hInstance;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    hInstance = GetModuleHandleA(NULL);
    DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_DROP), NULL, DropDialogProc, 0);
    ExitProcess(0);
}
