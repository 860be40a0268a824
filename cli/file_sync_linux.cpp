// syncfs writes back one file system and waits for it, whatever the number of files.
#include "file_sync.h"

#include <errno.h>
#include <unistd.h>

int SyncFileSystem(int fd) {
    return syncfs(fd) == 0 ? 0 : errno;
}
