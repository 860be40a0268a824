// Reading one replay file into a load buffer: the file's bytes, then LOAD_TAIL_SIZE zero bytes.
#pragma once

#include "file_read_posix.h"

#include <stdint.h>

enum LoadResult {
    LOAD_DONE,
    LOAD_UNREADABLE, // `error` holds the errno, or NOT_REGULAR_FILE
    LOAD_TOO_LARGE,  // no load buffer for `fileSize` bytes
};

struct LoadedReplay {
    uint8_t* buffer; // released with FreeLoadBuffer
    uint32_t length;
    uint64_t fileSize;
    int error;
};

LoadResult LoadReplayFile(const char* path, LoadedReplay* loaded);
