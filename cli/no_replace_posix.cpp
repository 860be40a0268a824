// No rename that keeps a taken name is known here.
#include "no_replace.h"

#include <errno.h>

int RenameNoReplace(int, const char*, const char*) {
    return ENOSYS;
}
