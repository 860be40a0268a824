// The load buffer of one replay, read with one open, one fstat and, mostly, one read.
#include "load_replay.h"

#include "replay_format.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static LoadResult Unreadable(int fd, int error, LoadedReplay* loaded) {
    loaded->error = error;
    if (fd >= 0) {
        close(fd);
    }
    return LOAD_UNREADABLE;
}

LoadResult LoadReplayFile(const char* path, LoadedReplay* loaded) {
    *loaded = {nullptr, 0, 0, 0};
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Unreadable(fd, errno, loaded);
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return Unreadable(fd, errno, loaded);
    }
    if (!S_ISREG(status.st_mode)) {
        return Unreadable(fd, S_ISDIR(status.st_mode) ? EISDIR : NOT_REGULAR_FILE, loaded);
    }
    loaded->fileSize = uint64_t(status.st_size);
    // The core counts a replay's bytes in 32 bits; where size_t has 32 bits too, the zero
    // tail must not wrap the request round to a small one.
    uint8_t* buffer =
        loaded->fileSize <= UINT32_MAX && loaded->fileSize <= SIZE_MAX - LOAD_TAIL_SIZE
            ? static_cast<uint8_t*>(malloc(size_t(loaded->fileSize) + LOAD_TAIL_SIZE))
            : nullptr;
    if (!buffer) {
        close(fd);
        return LOAD_TOO_LARGE;
    }
    // A file that shrank since fstat ends early; one that grew is read as it was.
    size_t size = size_t(loaded->fileSize);
    size_t total = 0;
    while (total < size) {
        ssize_t got = read(fd, buffer + total, size - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            free(buffer);
            return Unreadable(fd, errno, loaded);
        }
        if (got == 0) {
            break;
        }
        total += size_t(got);
    }
    close(fd);
    memset(buffer + total, 0, LOAD_TAIL_SIZE);
    loaded->buffer = buffer;
    loaded->length = uint32_t(total);
    return LOAD_DONE;
}
