// The load buffer of one replay, read with one open, one fstat, a read of its header and,
// mostly, one read of the whole.
#include "load_replay.h"

#include "load_buffer.h"
#include "long_path.h"

#include <errno.h>
#include <unistd.h>

LoadResult OpenReplayFile(const std::string& path, bool followLink, OpenReplay* opened) {
    *opened = {-1, 0, {}, 0};
    PathAt at;
    if (!ReachPath(path, &at)) {
        opened->error = errno;
        return LOAD_UNREADABLE;
    }
    opened->fd = OpenRegularFileAt(at.folder, at.name.c_str(), followLink, &opened->fileSize,
                                   &opened->error);
    ClosePathAt(&at);
    if (opened->fd < 0) {
        return LOAD_UNREADABLE;
    }
    ssize_t got;
    do {
        got = pread(opened->fd, &opened->header, sizeof opened->header, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        opened->error = errno;
        CloseReplayFile(opened);
        return LOAD_UNREADABLE;
    }
    return LOAD_DONE;
}

void CloseReplayFile(OpenReplay* opened) {
    close(opened->fd);
    opened->fd = -1;
}

LoadResult LoadOpenReplay(OpenReplay* opened, LoadedReplay* loaded) {
    *loaded = {nullptr, 0, 0};
    uint8_t* buffer =
        opened->fileSize <= UINT32_MAX ? NewLoadBuffer(uint32_t(opened->fileSize)) : nullptr;
    if (!buffer) {
        CloseReplayFile(opened);
        return LOAD_TOO_LARGE;
    }
    // A file that shrank since fstat ends early; one that grew is read as it was.
    size_t total;
    loaded->error = ReadFileBytes(opened->fd, buffer, size_t(opened->fileSize), &total);
    CloseReplayFile(opened);
    if (loaded->error) {
        FreeLoadBuffer(buffer);
        return LOAD_UNREADABLE;
    }
    loaded->buffer = buffer;
    loaded->length = uint32_t(total);
    return LOAD_DONE;
}
