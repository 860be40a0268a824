// POSIX has no call for one file system: sync writes back all of them (and, on the systems
// this builds for, waits for it); the open file itself is synced too, for where it does not.
#include "file_sync.h"

#include <errno.h>
#include <unistd.h>

int SyncFileSystem(int fd) {
    sync();
    return fsync(fd) == 0 ? 0 : errno;
}
