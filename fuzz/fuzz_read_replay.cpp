// libFuzzer target: any bytes as a replay, read in memory by ReadReplay under a 1 MiB body limit
// as the command and the package read one; the report held to its own rules, each deck text to
// its record, and the SDK decoder's count and bytes to the bisection's.
#include "deck_folder_check.h"
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "lzma_memory.h"
#include "lzma_uncompress.h"
#include "replay_report.h"
#include "task_memory.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum : uint32_t {
    // Far above a real body, and small enough to keep the decoding of one input short.
    FUZZ_MAX_BODY_SIZE = 1 << 20,
    // Under what the decks of a 1 MiB body can take, so that the deck limit is reached.
    FUZZ_MAX_DECK_TEXT_SIZE = 64 * 1024,
    // Tables up to lc + lp = 4, as liblzma takes them. A failure inside the SDK decoder's first
    // step costs it a fresh table for each halving, and each decoding of the check one more: at
    // lc + lp = 11 (3 MiB), 50 bytes take tens of milliseconds here. Larger tables are read by
    // fuzz_convert_replay, at its own pace.
    FUZZ_MAX_TABLE_SIZE = 32 * 1024,
};

static int Fail(const char* what, const ReplayReport& report) {
    fprintf(stderr, "%s: outcome %s, body %u of %u, %u of %u decks\n", what,
            ReplayOutcomeWord(report.outcome), report.unpackedBodyBytes, report.declaredBodyBytes,
            report.deckCount, report.declaredDecks);
    return 0;
}

// The rules every report keeps, whatever the bytes.
static int ReportKeepsItsRules(const ReplayReport& report, const uint8_t* body) {
    int tooLarge = report.outcome == REPLAY_TOO_LARGE;
    if (report.outcome > REPLAY_TOO_LARGE || tooLarge != (report.tooLarge != TOO_LARGE_NONE) ||
        tooLarge != (body == nullptr)) {
        return Fail("the outcome, the reason and the body disagree", report);
    }
    if (report.unpackedBodyBytes > report.declaredBodyBytes ||
        report.deckCount > MAX_DECK_RECORDS ||
        (report.declaredDecks != 0 && report.declaredDecks != 2 && report.declaredDecks != 4) ||
        report.deckCount > report.declaredDecks) {
        return Fail("the counts are out of their ranges", report);
    }
    int converted = report.outcome == REPLAY_CONVERTED;
    if (converted && (report.declaredDecks == 0 || report.deckCount != report.declaredDecks)) {
        return Fail("converted, yet decks are missing", report);
    }
    if ((report.outcome == REPLAY_NOT_A_REPLAY && report.deckCount != 0) ||
        (report.outcome == REPLAY_DAMAGED && report.deckCount == 0)) {
        return Fail("the outcome does not fit the decks read", report);
    }
    const uint8_t* end = body + report.unpackedBodyBytes;
    for (uint32_t i = 0; i < report.deckCount; i++) {
        const DeckRecord& deck = report.decks[i];
        if (deck.mainCodes < body || deck.extraCodes < deck.mainCodes ||
            uint64_t(end - deck.mainCodes) < 4 * uint64_t(deck.mainCount) ||
            uint64_t(end - deck.extraCodes) < 4 * uint64_t(deck.extraCount)) {
            return Fail("a deck's codes lie outside the good bytes", report);
        }
    }
    return 1;
}

// Each deck's text holds its record's codes and is as long as DeckTextLength says; the deck
// limit refuses exactly the decks whose texts pass it.
static int DeckTextsHoldTheRecords(const ReplayReport& report) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < report.deckCount; i++) {
        char* text = BuildDeckText(&report.decks[i]);
        if (!text) {
            return Fail("no deck text", report);
        }
        size_t length = strlen(text);
        int same = length == DeckTextLength(&report.decks[i]) &&
                   IsDeckTextOf(text, length, &report.decks[i]);
        TaskFree(text);
        if (!same) {
            return Fail("a deck text is not its record's", report);
        }
        total += length;
    }
    ReplayReport limited = report;
    int over = LimitDeckTexts(&limited, FUZZ_MAX_DECK_TEXT_SIZE);
    if (over != (total > FUZZ_MAX_DECK_TEXT_SIZE) ||
        (over && (limited.outcome != REPLAY_TOO_LARGE || limited.deckCount != 0 ||
                  limited.tooLarge != TOO_LARGE_OVER_DECK_LIMIT)) ||
        (!over && memcmp(&limited, &report, sizeof report) != 0)) {
        return Fail("the deck limit is not kept", report);
    }
    return 1;
}

// One decoding by LzmaUncompress into `room` bytes: its result, and its bytes' count in
// `*produced`.
static int DecodeInto(uint8_t* dest, size_t room, const uint8_t* src, size_t srcLen,
                      const uint8_t* props, size_t* produced) {
    *produced = room;
    size_t consumed = srcLen;
    return LzmaUncompress(dest, produced, src, &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE);
}

// Under the SDK's decoder, the reader's count held to where the bisection over LzmaUncompress
// stops, in the room the reader gave the decoder (the body's size, or the probe's over the
// limit): at a count that a decoding fills, with a byte more that a decoding does not fill
// (it fails, or ends at an end marker). The bisection's halving in between is held against
// the reader's decoder by tests/test_good_bytes.cpp. The body holds the bytes of the decoding
// that fills the count, and is whole exactly when the one past it succeeds. Under liblzma the
// reader's count is the bisection's own, so nothing is redone.
static int BodyIsTheGoodBytes(const uint8_t* data, size_t size, const ReplayReport& report,
                              const uint8_t* body) {
    if (!GOOD_BYTES_IN_ONE_DECODING || !body || size < REPLAY_HEADER_SIZE) {
        return 1;
    }
    ReplayHeader header;
    memcpy(&header, data, REPLAY_HEADER_SIZE);
    size_t room = LoadWord32(header.bodySize);
    if (room > FUZZ_MAX_BODY_SIZE) {
        room = room < BODY_PROBE_SIZE ? room : BODY_PROBE_SIZE;
    }
    size_t good = report.unpackedBodyBytes;
    size_t past = good < room ? good + 1 : room;
    const uint8_t* src = data + REPLAY_HEADER_SIZE;
    size_t srcLen = size - REPLAY_HEADER_SIZE;
    uint8_t* decoded = static_cast<uint8_t*>(malloc(past + 1));
    if (!decoded) {
        return 1;
    }
    size_t pastLen;
    int result = DecodeInto(decoded, past, src, srcLen, header.lzmaProps, &pastLen);
    // The bisection starts from a count of 0, which needs no decoding: an empty output is
    // always filled, though the decoder reads the stream's first bytes before it stops.
    size_t filled = 0;
    int fills = good ? DecodeInto(decoded, good, src, srcLen, header.lzmaProps, &filled)
                     : LZMA_UNCOMPRESS_OK;
    int whole = report.outcome == REPLAY_CONVERTED || report.outcome == REPLAY_SHORT_BODY;
    int succeeds = result == LZMA_UNCOMPRESS_OK;
    int same = result == LZMA_UNCOMPRESS_MEM_ERROR || fills == LZMA_UNCOMPRESS_MEM_ERROR ||
               (fills == LZMA_UNCOMPRESS_OK && filled == good && (!succeeds || pastLen == good) &&
                whole == succeeds && memcmp(decoded, body, good) == 0);
    if (!same) {
        fprintf(stderr,
                "the reader: %s, %zu good bytes; LzmaUncompress into them: result %d, %zu; "
                "into %zu: result %d, %zu\n",
                whole ? "whole" : "not whole", good, fills, filled, past, result, pastLen);
    }
    free(decoded);
    return same;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* loadBuffer = NewLoadBuffer(uint32_t(size));
    if (!loadBuffer) {
        return 0;
    }
    memcpy(loadBuffer, data, size);
    if (LzmaTableSize(reinterpret_cast<const ReplayHeader*>(loadBuffer)->lzmaProps) >
        FUZZ_MAX_TABLE_SIZE) {
        FreeLoadBuffer(loadBuffer);
        return -1; // kept out of the corpus
    }
    ReplayReport report;
    uint8_t* body = ReadReplay(loadBuffer, uint32_t(size), FUZZ_MAX_BODY_SIZE, &report);
    FreeLoadBuffer(loadBuffer);
    int ok = ReportKeepsItsRules(report, body) && DeckTextsHoldTheRecords(report) &&
             BodyIsTheGoodBytes(data, size, report, body);
    if (body) {
        TaskFree(body);
    }
    if (!ok) {
        abort();
    }
    return 0;
}
