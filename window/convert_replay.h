// One replay path in, its deck files out, as the dialog converts each dropped file.
#pragma once

#include <stdint.h>

enum : uint32_t {
    REPLAY_PATH_SIZE = 260,
};

// The ANSI path of one replay; ConvertReplayFile appends the deck suffix in place.
typedef char ReplayPath[REPLAY_PATH_SIZE];

// Shows the unpacking failure and returns once it is dismissed: the dialog's box
// (ShowUnpackFailure), or a stand-in of a test or the fuzzer that counts.
typedef void ShowFailureProc(void);

// Writes one deck file per deck record beside the replay, named after the whole path with
// "1.ydk", "2.ydk", ... appended; leaves the last suffix in `path`. A path too long to
// take the suffix is not converted. For a body that did not unpack whole, calls
// `showUnpackFailure` once, before the first deck file is written.
void ConvertReplayFile(char* path, ShowFailureProc* showUnpackFailure);
