// libFuzzer target: any bytes as a replay file, converted by the real ConvertReplayFile,
// then the folder checked as a user would see it.
#include "convert_replay.h"
#include "deck_folder_check.h"
#include "unpack_failure.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static const char REPLAY_NAME[] = "match.rep";

static std::string folder;
static int failuresShown;

// Stands in for the one on standard error, which the linker then leaves out of the core
// library: counting here keeps the fuzzer's own reports on standard error untouched.
void ShowUnpackFailure(void) {
    failuresShown++;
}

static void RemoveFolder(void) {
    ClearDeckFolder(folder.c_str(), REPLAY_NAME);
    std::string replay = folder + "/" + REPLAY_NAME;
    unlink(replay.c_str());
    rmdir(folder.c_str());
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelmora-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        perror("mkdtemp");
        abort();
    }
    folder = pattern;
    atexit(RemoveFolder);
    return 0;
}

static void WriteReplay(const char* path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path, "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(path);
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayPath path;
    snprintf(path, sizeof path, "%s/%s", folder.c_str(), REPLAY_NAME);
    WriteReplay(path, data, size);

    failuresShown = 0;
    ConvertReplayFile(path);
    if (failuresShown > 1) {
        fprintf(stderr, "the unpacking failure was shown %d times\n", failuresShown);
        abort();
    }
    if (!CheckDeckFolder(folder.c_str(), REPLAY_NAME)) {
        abort();
    }
    ClearDeckFolder(folder.c_str(), REPLAY_NAME);
    return 0;
}
