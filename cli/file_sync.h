// Making written data durable, a whole file system at a time.
#pragma once

// Waits until everything written to the file system of the open `fd` (file data, names and
// folders) is on its disk; 0, or the errno.
int SyncFileSystem(int fd);
