// Reading one replay file into a load buffer: the file's bytes, then LOAD_TAIL_SIZE zero bytes.
#pragma once

#include <stdint.h>

enum LoadResult {
    LOAD_DONE,
    LOAD_UNREADABLE, // `error` holds the errno, or LOAD_NOT_REGULAR
    LOAD_TOO_LARGE,  // no load buffer for `fileSize` bytes
};

enum : int {
    LOAD_NOT_REGULAR = -1, // opened, but a FIFO, a device or a socket
};

struct LoadedReplay {
    uint8_t* buffer; // released with free
    uint32_t length;
    uint64_t fileSize;
    int error;
};

LoadResult LoadReplayFile(const char* path, LoadedReplay* loaded);
