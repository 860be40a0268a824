// One replay path in, its deck files out.
#pragma once

#include <stdint.h>

enum : uint32_t {
    REPLAY_PATH_SIZE = 260,
};

// The ANSI path of one replay; ConvertReplayFile appends the deck suffix in place.
typedef char ReplayPath[REPLAY_PATH_SIZE];

// Writes one deck file per deck record beside the replay, named after the whole path with
// "1.ydk", "2.ydk", ... appended; leaves the last suffix in `path`. A path too long to
// take the suffix is not converted.
void ConvertReplayFile(char* path);
