// The page's way into the conversion core, compiled to WebAssembly: a file's bytes in, one
// result per replay out, which the worker reads at once at fixed word offsets; and what a
// replay may take of the page's memory budget, from its header alone.
#include "deck_file_name.h"
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "replay_report.h"
#include "task_memory.h"

#include <emscripten/emscripten.h>

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

// page_converter.js reads these two by their word offsets: the static_asserts below hold
// them to the offsets it uses.
struct PageDeck {
    const uint8_t* mainCodes; // little-endian words in the body, mainCount of them
    uint32_t mainCount;
    const uint8_t* extraCodes;
    uint32_t extraCount;
    char* text; // the deck file's bytes; null where no buffer for them could be had
    uint32_t textLength;
    char suffix[8]; // the deck file's name after the replay's: "1.ydk", ...
};

struct PageResult {
    const char* outcomeWord;
    uint32_t declaredBodySize;
    uint32_t producedBodySize;
    uint32_t declaredDeckCount;
    uint32_t deckCount;
    uint32_t overBodyLimit;
    PageDeck decks[MAX_DECK_RECORDS];
    uint8_t* body; // the unpacked body the codes point into, or null
};

static_assert(sizeof(void*) == 4, "the worker reads pointers as 32-bit words");
static_assert(DECK_SUFFIX_LENGTH + 1 <= sizeof(PageDeck::suffix), "the suffix and its end");
static_assert(offsetof(PageDeck, text) == 4 * 4 && offsetof(PageDeck, suffix) == 6 * 4 &&
                  sizeof(PageDeck) == 8 * 4,
              "the deck's words as page_converter.js reads them");
static_assert(offsetof(PageResult, overBodyLimit) == 5 * 4 && offsetof(PageResult, decks) == 6 * 4,
              "the result's words as page_converter.js reads them");

enum : uint32_t {
    // A code is a 4-byte word of the body and at most 10 digits and CR LF of a deck text.
    TEXT_BYTES_PER_BODY_BYTE = 3,
};

// The first bytes of a file, copied here so that its header can be read before any buffer
// of the file's size is taken.
static uint8_t headerScratch[REPLAY_HEADER_SIZE];

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* PageHeaderScratch(void) {
    return headerScratch;
}

// The body size the header in the scratch declares; 0 for a file shorter than a header.
EMSCRIPTEN_KEEPALIVE uint32_t PageDeclaredBodySize(uint32_t fileSize) {
    if (fileSize < REPLAY_HEADER_SIZE) {
        return 0;
    }
    return LoadWord32(reinterpret_cast<const ReplayHeader*>(headerScratch)->bodySize);
}

// The most that reading a file of `fileSize` bytes, whose header is in the scratch, under
// `maxBodySize` can take: in the core, the load buffer, the body (only the probe when it is
// over the limit), the result and deck texts of at most 3 bytes a body byte in their
// smallest buffers; beside it, the file's bytes as the worker read them and the texts' copies
// that go to the page. A double, as it passes 4 GiB.
EMSCRIPTEN_KEEPALIVE double PageReplayNeed(uint32_t fileSize, uint32_t maxBodySize) {
    uint64_t body = PageDeclaredBodySize(fileSize);
    if (body > maxBodySize && body > BODY_PROBE_SIZE) {
        body = BODY_PROBE_SIZE;
    }
    uint64_t texts = TEXT_BYTES_PER_BODY_BYTE * body + uint64_t(MAX_DECK_RECORDS) * DECK_TEXT_SIZE;
    uint64_t core = uint64_t(fileSize) + LOAD_TAIL_SIZE + body + texts + sizeof(PageResult);
    return double(core + fileSize + texts);
}

// Room for a file of `length` bytes and the load buffer's zero tail, or null.
EMSCRIPTEN_KEEPALIVE uint8_t* PageLoadBuffer(uint32_t length) {
    return NewLoadBuffer(length);
}

// Reads the replay in `loadBuffer` (from PageLoadBuffer, holding `length` file bytes) under
// `maxBodySize` and builds each deck's text and file name suffix; releases the load buffer.
// Gives null when not even the result's memory can be had.
EMSCRIPTEN_KEEPALIVE PageResult* PageReadReplay(uint8_t* loadBuffer, uint32_t length,
                                                uint32_t maxBodySize) {
    PageResult* result = static_cast<PageResult*>(calloc(1, sizeof(PageResult)));
    if (!result) {
        FreeLoadBuffer(loadBuffer);
        return nullptr;
    }
    ReplayReport report;
    result->body = ReadReplay(loadBuffer, length, maxBodySize, &report);
    FreeLoadBuffer(loadBuffer);
    result->outcomeWord = ReplayOutcomeWord(report.outcome);
    result->declaredBodySize = report.declaredBodySize;
    result->producedBodySize = report.producedBodySize;
    result->declaredDeckCount = report.declaredDeckCount;
    result->deckCount = report.deckCount;
    result->overBodyLimit = uint32_t(report.overBodyLimit);
    for (uint32_t i = 0; i < report.deckCount; i++) {
        const DeckRecord& record = report.decks[i];
        PageDeck& deck = result->decks[i];
        deck.mainCodes = record.mainCodes;
        deck.mainCount = record.mainCount;
        deck.extraCodes = record.extraCodes;
        deck.extraCount = record.extraCount;
        deck.text = BuildDeckText(&record);
        deck.textLength = deck.text ? uint32_t(strlen(deck.text)) : 0;
        WriteDeckSuffix(deck.suffix, i + 1);
    }
    return result;
}

EMSCRIPTEN_KEEPALIVE void PageReleaseReplay(PageResult* result) {
    for (uint32_t i = 0; i < result->deckCount; i++) {
        if (result->decks[i].text) {
            TaskFree(result->decks[i].text);
        }
    }
    if (result->body) {
        TaskFree(result->body);
    }
    free(result);
}

} // extern "C"
