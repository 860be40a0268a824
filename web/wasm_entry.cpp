// The page's way into the conversion core, compiled to WebAssembly: a file's bytes in, the
// core's report and each deck's file bytes out, read by the worker through small accessors.
#include "deck_text.h"
#include "replay_report.h"
#include "task_memory.h"

#include <emscripten/emscripten.h>

#include <stdlib.h>
#include <string.h>

struct PageReplay {
    ReplayReport report;
    uint8_t* body;
    char* texts[MAX_DECK_RECORDS]; // null where no buffer for that deck's text could be had
    uint32_t textLengths[MAX_DECK_RECORDS];
};

extern "C" {

// Room for a file of `length` bytes followed by the zeroed tail that completes the header
// of a file shorter than one, or null when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE uint8_t* PageLoadBuffer(uint32_t length) {
    if (length > UINT32_MAX - LOAD_TAIL_SIZE) {
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(malloc(length + LOAD_TAIL_SIZE));
    if (buffer) {
        memset(buffer + length, 0, LOAD_TAIL_SIZE);
    }
    return buffer;
}

// Reads the replay in `loadBuffer` (from PageLoadBuffer, holding `length` file bytes) and
// builds each deck's text; releases the load buffer. Gives null when not even the report's
// memory can be had.
EMSCRIPTEN_KEEPALIVE PageReplay* PageReadReplay(uint8_t* loadBuffer, uint32_t length) {
    PageReplay* replay = static_cast<PageReplay*>(calloc(1, sizeof(PageReplay)));
    if (!replay) {
        free(loadBuffer);
        return nullptr;
    }
    replay->body = ReadReplay(loadBuffer, length, &replay->report);
    free(loadBuffer);
    for (uint32_t i = 0; i < replay->report.deckCount; i++) {
        replay->texts[i] = BuildDeckText(&replay->report.decks[i]);
        replay->textLengths[i] = replay->texts[i] ? uint32_t(strlen(replay->texts[i])) : 0;
    }
    return replay;
}

EMSCRIPTEN_KEEPALIVE void PageReleaseReplay(PageReplay* replay) {
    for (uint32_t i = 0; i < replay->report.deckCount; i++) {
        if (replay->texts[i]) {
            TaskFree(replay->texts[i]);
        }
    }
    if (replay->body) {
        TaskFree(replay->body);
    }
    free(replay);
}

EMSCRIPTEN_KEEPALIVE const char* PageOutcomeWord(const PageReplay* replay) {
    return ReplayOutcomeWord(replay->report.outcome);
}

// The words for what the worker finds before the core sees the bytes, and for what the page
// finds among the rows.
EMSCRIPTEN_KEEPALIVE const char* PageTooLargeWord(void) {
    return ReplayOutcomeWord(REPLAY_TOO_LARGE);
}

EMSCRIPTEN_KEEPALIVE const char* PageUnreadableWord(void) {
    return ReplayOutcomeWord(REPLAY_UNREADABLE);
}

EMSCRIPTEN_KEEPALIVE const char* PageNameClashWord(void) {
    return ReplayOutcomeWord(REPLAY_NAME_CLASH);
}

EMSCRIPTEN_KEEPALIVE uint32_t PageDeclaredBodySize(const PageReplay* replay) {
    return replay->report.declaredBodySize;
}

EMSCRIPTEN_KEEPALIVE uint32_t PageProducedBodySize(const PageReplay* replay) {
    return replay->report.producedBodySize;
}

EMSCRIPTEN_KEEPALIVE uint32_t PageDeclaredDeckCount(const PageReplay* replay) {
    return replay->report.declaredDeckCount;
}

EMSCRIPTEN_KEEPALIVE uint32_t PageDeckCount(const PageReplay* replay) {
    return replay->report.deckCount;
}

// The deck's card codes, little-endian words in the body, `count` of them; `extra` 0 or 1.
EMSCRIPTEN_KEEPALIVE const uint8_t* PageDeckCodes(const PageReplay* replay, uint32_t deck,
                                                  int extra) {
    const DeckRecord& record = replay->report.decks[deck];
    return extra ? record.extraCodes : record.mainCodes;
}

EMSCRIPTEN_KEEPALIVE uint32_t PageDeckCodeCount(const PageReplay* replay, uint32_t deck,
                                                int extra) {
    const DeckRecord& record = replay->report.decks[deck];
    return extra ? record.extraCount : record.mainCount;
}

// The deck file's bytes, or null when no buffer for them could be had.
EMSCRIPTEN_KEEPALIVE const char* PageDeckText(const PageReplay* replay, uint32_t deck) {
    return replay->texts[deck];
}

EMSCRIPTEN_KEEPALIVE uint32_t PageDeckTextLength(const PageReplay* replay, uint32_t deck) {
    return replay->textLengths[deck];
}

} // extern "C"
