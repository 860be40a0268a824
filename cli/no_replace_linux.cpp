// renameat2 with RENAME_NOREPLACE, which FAT and exFAT take though they have no hard links.
#include "no_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

int RenameNoReplace(int folder, const char* temp, const char* name) {
    return renameat2(folder, temp, folder, name, RENAME_NOREPLACE) == 0 ? 0 : errno;
}
