// The load buffer of one replay, read with one open, one fstat and, mostly, one read.
#include "load_replay.h"

#include "file_read_posix.h"
#include "load_buffer.h"

#include <unistd.h>

LoadResult LoadReplayFile(const char* path, LoadedReplay* loaded) {
    *loaded = {nullptr, 0, 0, 0};
    int fd = OpenRegularFile(path, &loaded->fileSize, &loaded->error);
    if (fd < 0) {
        return LOAD_UNREADABLE;
    }
    // The core counts a replay's bytes in 32 bits: a larger file is too large, not cut.
    uint8_t* buffer =
        loaded->fileSize <= UINT32_MAX ? NewLoadBuffer(uint32_t(loaded->fileSize)) : nullptr;
    if (!buffer) {
        close(fd);
        return LOAD_TOO_LARGE;
    }
    // A file that shrank since fstat ends early; one that grew is read as it was.
    size_t total;
    loaded->error = ReadFileBytes(fd, buffer, size_t(loaded->fileSize), &total);
    close(fd);
    if (loaded->error) {
        FreeLoadBuffer(buffer);
        return LOAD_UNREADABLE;
    }
    loaded->buffer = buffer;
    loaded->length = uint32_t(total);
    return LOAD_DONE;
}
