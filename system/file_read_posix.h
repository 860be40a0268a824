// Opening and reading regular files over POSIX descriptors, for every POSIX reader of
// replays: the core's LoadWholeFile and the command's reader, which reports why.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : int {
    // Why a FIFO, a socket or a device cannot serve where a regular file is wanted; the other
    // reasons are errno values.
    NOT_REGULAR_FILE = -1,
};

// Opens `path` for reading, without waiting for a FIFO's writer, and takes its size. Gives
// the descriptor, or -1 with `*error` set: the errno, EISDIR for a folder, NOT_REGULAR_FILE
// for anything else that is not a regular file.
int OpenRegularFile(const char* path, uint64_t* size, int* error);

// The same for `path` relative to the open folder `folder` (or AT_FDCWD), as openat takes it;
// unless `followLink`, a symbolic link at `path` itself is refused as NOT_REGULAR_FILE.
int OpenRegularFileAt(int folder, const char* path, bool followLink, uint64_t* size, int* error);

// Reads `fd` into `bytes` until `size` bytes are read or the file ends, going on after
// interruptions and short reads. Gives 0 with the count in `*total`, or the errno.
int ReadFileBytes(int fd, uint8_t* bytes, size_t size, size_t* total);
