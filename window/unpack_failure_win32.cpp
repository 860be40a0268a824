// The unpacking failure, in a box with no owner: the dialog stays usable meanwhile.
#include "unpack_failure.h"

#include <windows.h>

void ShowUnpackFailure(void) {
    MessageBoxA(nullptr, UNPACK_FAILURE_TEXT_GBK, " ", MB_ICONHAND);
}
