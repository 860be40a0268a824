// The whole conversion of one replay path into its deck files.
#include "convert_replay.h"

#include "deck_text.h"
#include "little_endian.h"
#include "replay_file.h"
#include "task_memory.h"
#include "whole_file.h"

#include <string.h>

// Converts one replay: loads the file, decodes its body, then builds and saves a text for each
// deck record. The caller's path buffer is reused for the output names, with the suffix put after
// the replay's path, so it is changed on return. Failures end quietly, with nothing reported to
// the caller.
static const char FIRST_DECK_SUFFIX[] = "1.ydk";
static_assert(sizeof FIRST_DECK_SUFFIX - 1 == DECK_SUFFIX_LENGTH, "the suffix is five characters");

static void SaveDeckFiles(char* path, char* deckNumber, const uint8_t* body, uint32_t bodyLength,
                          uint32_t flags) {
    DeckRecord records[MAX_DECK_RECORDS];
    uint32_t declared;
    uint32_t count = ReadDeckRecords(body, bodyLength, flags, records, &declared);
    for (uint32_t i = 0; i < count; i++) {
        char* text = BuildDeckText(&records[i]);
        if (text) {
            SaveWholeFile(path, text, uint32_t(strlen(text)));
            TaskFree(text);
        }
        // Raised even when no text was built, so a file's digit stays its record's position, "1"
        // to "4".
        ++*deckNumber;
    }
}

void ConvertReplayFile(char* path) {
    size_t pathLength = strnlen(path, REPLAY_PATH_SIZE);
    // Leaves room for the suffix and its terminator; a path with no terminator within
    // REPLAY_PATH_SIZE is refused here too.
    if (pathLength + DECK_SUFFIX_LENGTH >= REPLAY_PATH_SIZE) {
        return;
    }

    uint8_t* loadBuffer;
    uint32_t length;
    if (!LoadWholeFile(path, &loadBuffer, &length)) {
        return;
    }
    ReplayHeader header;
    uint8_t* body = DecodeReplayBody(loadBuffer, length, &header);
    if (body) {
        memcpy(path + pathLength, FIRST_DECK_SUFFIX, sizeof FIRST_DECK_SUFFIX);
        SaveDeckFiles(path, path + pathLength, body, LoadWord32(header.bodySize),
                      LoadWord32(header.flags));
    }
    FreeLoadBuffer(loadBuffer);
    if (body) {
        TaskFree(body);
    }
}
