// The way into the conversion core compiled to WebAssembly: a replay's bytes in a load
// buffer, then one block holding the core's report and each deck's text, freed whole; and,
// from a file's header alone, the most that reading it may take.
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "package_replay.h"
#include "replay_report.h"
#include "replay_worst_case.h"
#include "task_memory.h"

#include <emscripten/emscripten.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

static_assert(sizeof(void*) == 4, "converter.js reads pointers as 32-bit words");

// The first bytes of a file, copied here so that its header can be read before any buffer
// of the file's size is taken.
static uint8_t headerScratch[REPLAY_HEADER_SIZE];

extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* PelmoraHeaderScratch(void) {
    return headerScratch;
}

// The header in the scratch as the core reads it: the bytes a file shorter than a header lacks
// are the load buffer's zero tail.
static const ReplayHeader* ScratchHeader(uint32_t fileSize) {
    if (fileSize < REPLAY_HEADER_SIZE) {
        memset(headerScratch + fileSize, 0, REPLAY_HEADER_SIZE - fileSize);
    }
    return reinterpret_cast<const ReplayHeader*>(headerScratch);
}

// The body size the header in the scratch declares.
EMSCRIPTEN_KEEPALIVE uint32_t PelmoraDeclaredBodySize(uint32_t fileSize) {
    return LoadWord32(ScratchHeader(fileSize)->bodySize);
}

// The most that reading a file of `fileSize` bytes, whose header is in the scratch, under
// `maxBodySize` can take: in the core, its worst case and the block; beside it, the file's
// bytes as the caller holds them and the converter's copies of the codes and texts. A double,
// as it passes 4 GiB.
EMSCRIPTEN_KEEPALIVE double PelmoraReplayNeed(uint32_t fileSize, uint32_t maxBodySize) {
    const ReplayHeader* header = ScratchHeader(fileSize);
    uint64_t body = BodyWorstCase(LoadWord32(header->bodySize), maxBodySize);
    uint64_t core = ReplayWorstCase(fileSize, header, maxBodySize) + sizeof(PackageReplay);
    return double(core + fileSize + body + DeckTextsWorstCase(body));
}

EMSCRIPTEN_KEEPALIVE uint8_t* PelmoraNewLoadBuffer(uint32_t fileSize) {
    return NewLoadBuffer(fileSize);
}

// Reads the replay of `length` bytes in `loadBuffer` under `maxBodySize` and `maxDeckSize`,
// builds its decks' texts, and gives the load buffer back. Null when the block itself cannot
// be had.
EMSCRIPTEN_KEEPALIVE PackageReplay* PelmoraReadReplay(uint8_t* loadBuffer, uint32_t length,
                                                      uint32_t maxBodySize, uint32_t maxDeckSize) {
    PackageReplay* replay = static_cast<PackageReplay*>(calloc(1, sizeof(PackageReplay)));
    if (replay) {
        replay->body = ReadReplay(loadBuffer, length, maxBodySize, &replay->report);
        LimitDeckTexts(&replay->report, maxDeckSize);
    }
    FreeLoadBuffer(loadBuffer);
    for (uint32_t i = 0; replay && i < replay->report.deckCount; i++) {
        char* text = BuildDeckText(&replay->report.decks[i]);
        replay->texts[i] = text;
        replay->textLengths[i] = text ? uint32_t(strlen(text)) : 0;
    }
    return replay;
}

EMSCRIPTEN_KEEPALIVE void PelmoraFreeReplay(PackageReplay* replay) {
    for (char* text : replay->texts) {
        if (text) {
            TaskFree(text);
        }
    }
    if (replay->body) {
        TaskFree(replay->body);
    }
    free(replay);
}

// For the package's tests alone: the bytes the allocator has handed out and not had back.
EMSCRIPTEN_KEEPALIVE uint32_t PelmoraTestOnlyBytesInUse(void) {
    return uint32_t(mallinfo().uordblks);
}

} // extern "C"
