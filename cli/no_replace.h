// Giving a finished temporary file its name only where that name is free, on a file system
// without hard links (FAT, exFAT), where -n cannot link the file to its name.
#pragma once

// Renames `temp` to `name`, both in the open folder `folder`, unless `name` is taken: 0, or
// the errno (EEXIST when the name is taken; EINVAL or ENOSYS where no such rename exists).
int RenameNoReplace(int folder, const char* temp, const char* name);
