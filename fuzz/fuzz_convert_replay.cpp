// libFuzzer target: any bytes as a replay file, converted by the real ConvertReplayFile, then
// the folder checked as a user of the Windows program would see it, and held against the
// report that the other front ends read of the same bytes. What the report itself must hold is
// fuzz_read_replay's, in memory and far faster.
#include "convert_replay.h"
#include "deck_file_name.h"
#include "deck_folder_check.h"
#include "deck_text.h"
#include "load_buffer.h"
#include "replay_report.h"
#include "task_memory.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

static const char REPLAY_NAME[] = "match.rep";

static std::string folder;
static int failuresShown;

// Stands in for the dialog's box: counting here keeps the fuzzer's own reports on standard
// error untouched.
static void CountUnpackFailure(void) {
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

static int SameFileBytes(const char* path, const char* text) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        return 0;
    }
    size_t length = strlen(text);
    std::string bytes(length + 1, '\0');
    size_t got = fread(&bytes[0], 1, bytes.size(), file);
    fclose(file);
    return got == length && memcmp(bytes.data(), text, length) == 0;
}

// The report of the same bytes names the same decks the conversion wrote, and a failure
// exactly when the conversion showed one.
static int MatchesTheReport(char* path, size_t pathLength, const uint8_t* data, size_t size) {
    uint8_t* loadBuffer = NewLoadBuffer(uint32_t(size));
    if (!loadBuffer) {
        return 0;
    }
    memcpy(loadBuffer, data, size);
    ReplayReport report;
    uint8_t* body = ReadReplay(loadBuffer, uint32_t(size), NO_BODY_LIMIT, &report);
    FreeLoadBuffer(loadBuffer);
    int same = IsUnpackFailure(report.outcome) == (failuresShown == 1);
    for (uint32_t i = 0; same && i < MAX_DECK_RECORDS; i++) {
        WriteDeckSuffix(path + pathLength, i + 1);
        char* text = i < report.deckCount ? BuildDeckText(&report.decks[i]) : nullptr;
        same = text ? SameFileBytes(path, text) : access(path, F_OK) != 0;
        if (text) {
            TaskFree(text);
        }
    }
    if (body) {
        TaskFree(body);
    }
    if (!same) {
        fprintf(stderr, "the conversion and the report differ: outcome %s, %u decks\n",
                ReplayOutcomeWord(report.outcome), report.deckCount);
    }
    return same;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayPath path;
    snprintf(path, sizeof path, "%s/%s", folder.c_str(), REPLAY_NAME);
    size_t pathLength = strlen(path);
    WriteReplay(path, data, size);

    failuresShown = 0;
    ConvertReplayFile(path, CountUnpackFailure);
    if (failuresShown > 1) {
        fprintf(stderr, "the unpacking failure was shown %d times\n", failuresShown);
        abort();
    }
    if (!CheckDeckFolder(folder.c_str(), REPLAY_NAME) ||
        !MatchesTheReport(path, pathLength, data, size)) {
        abort();
    }
    ClearDeckFolder(folder.c_str(), REPLAY_NAME);
    return 0;
}
