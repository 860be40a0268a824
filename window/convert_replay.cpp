// The whole conversion of one replay path into its deck files.
#include "convert_replay.h"

#include "deck_file_name.h"
#include "deck_text.h"
#include "load_buffer.h"
#include "replay_report.h"
#include "task_memory.h"
#include "whole_file.h"

#include <string.h>

void ConvertReplayFile(char* path, ShowFailureProc* showUnpackFailure) {
    size_t pathLength = strnlen(path, REPLAY_PATH_SIZE);
    if (pathLength + DECK_SUFFIX_LENGTH >= REPLAY_PATH_SIZE) {
        return;
    }

    uint8_t* loadBuffer;
    uint32_t length;
    if (!LoadWholeFile(path, &loadBuffer, &length)) {
        return;
    }
    ReplayReport report;
    uint8_t* body = ReadReplay(loadBuffer, length, NO_BODY_LIMIT, &report);
    // Shown after the unpacking and before the first deck file: the decks that could be read
    // are written once the box is dismissed.
    if (IsUnpackFailure(report.outcome)) {
        showUnpackFailure();
    }
    if (body) {
        WriteDeckSuffix(path + pathLength, 1);
    }
    for (uint32_t i = 0; i < report.deckCount; i++) {
        char* text = BuildDeckText(&report.decks[i]);
        if (text) {
            SaveWholeFile(path, text, uint32_t(strlen(text)));
            TaskFree(text);
        }
        ++path[pathLength];
    }
    FreeLoadBuffer(loadBuffer);
    if (body) {
        TaskFree(body);
    }
}
