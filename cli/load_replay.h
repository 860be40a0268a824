// Reading one replay file: opened, its header read first, so that its memory can be reserved, then
// its load buffer: the file's bytes, then LOAD_TAIL_SIZE zero bytes.
#pragma once

#include "file_read_posix.h"
#include "replay_format.h"

#include <stdint.h>

#include <string>

enum LoadResult {
    LOAD_DONE,
    LOAD_UNREADABLE, // `error` holds the errno, or NOT_REGULAR_FILE
    LOAD_TOO_LARGE,  // no load buffer for `fileSize` bytes
};

struct OpenReplay {
    int fd;
    uint64_t fileSize;
    ReplayHeader header; // its missing bytes read as 0
    int error;
};

struct LoadedReplay {
    uint8_t* buffer; // released with FreeLoadBuffer
    uint32_t length;
    int error;
};

// Opens `path`, of any length, following a link at its end only when `followLink`, and reads
// its header; LOAD_DONE or LOAD_UNREADABLE.
LoadResult OpenReplayFile(const std::string& path, bool followLink, OpenReplay* opened);

// Reads the replay that OpenReplayFile opened into a load buffer; closes it either way.
LoadResult LoadOpenReplay(OpenReplay* opened, LoadedReplay* loaded);

// Closes a replay that OpenReplayFile opened, unread.
void CloseReplayFile(OpenReplay* opened);
