// The unpacking failure, told on standard error as one UTF-8 line.
#include "unpack_failure.h"

#include <stdio.h>

void ShowUnpackFailure(void) {
    fprintf(stderr, "%s\n", UNPACK_FAILURE_TEXT_UTF8);
    fflush(stderr);
}
