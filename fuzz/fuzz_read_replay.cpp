// libFuzzer target: any bytes as a replay, read in memory by ReadReplay under a 1 MiB body limit
// as the command and the package read one; the report held to its own rules, each deck text to
// its record, the body to the decoder's good bytes, and the SDK decoder's count to the bisection.
#include "deck_folder_check.h"
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "lzma_good_bytes.h"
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
    // step costs it a copy of its table for each halving, and the bisection a fresh table for
    // each of its tries: at lc + lp = 11 (3 MiB), 50 bytes take 75 ms here. Larger tables are
    // read by fuzz_convert_replay, at its own pace.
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

// Under the SDK's decoder, its good bytes decoded again apart from the reader, into the room the
// reader gave it (the body's size, or the probe's over the limit): the reader's body holds them,
// and the one decoding gives the result, the count and the bytes that LzmaUncompress and the
// bisection give. Under liblzma the reader's count is the bisection's own, so nothing is redone.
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
    const uint8_t* src = data + REPLAY_HEADER_SIZE;
    size_t srcLen = size - REPLAY_HEADER_SIZE;
    uint8_t* good = static_cast<uint8_t*>(malloc(room + 1));
    uint8_t* bisected = static_cast<uint8_t*>(malloc(room + 1));
    int same = 1;
    size_t unpackedBodyBytes = 0;
    int result = LZMA_UNCOMPRESS_MEM_ERROR;
    if (good && bisected) {
        result = LzmaUncompressGood(good, room, src, srcLen, header.lzmaProps, &unpackedBodyBytes);
    }
    if (result != LZMA_UNCOMPRESS_MEM_ERROR && (unpackedBodyBytes != report.unpackedBodyBytes ||
                                                memcmp(good, body, unpackedBodyBytes) != 0)) {
        same = Fail("the body is not the decoder's good bytes", report);
    }
    if (same && result != LZMA_UNCOMPRESS_MEM_ERROR) {
        size_t produced = room;
        size_t consumed = srcLen;
        int expected = LzmaUncompress(bisected, &produced, src, &consumed, header.lzmaProps,
                                      LZMA_UNCOMPRESS_PROPS_SIZE);
        size_t expectedLen;
        expected = CountGoodBytesByBisection(expected, bisected, produced, room, src, srcLen,
                                             header.lzmaProps, &expectedLen);
        if (expected != LZMA_UNCOMPRESS_MEM_ERROR &&
            (result != expected || unpackedBodyBytes != expectedLen ||
             memcmp(good, bisected, unpackedBodyBytes) != 0)) {
            fprintf(stderr, "one decoding: result %d, %zu good bytes; the bisection: %d, %zu\n",
                    result, unpackedBodyBytes, expected, expectedLen);
            same = 0;
        }
    }
    free(bisected);
    free(good);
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
