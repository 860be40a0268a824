// Writes core_constants.js, the JavaScript module of the core's numbers: its default limits,
// its outcomes and reasons with their words, the header's size, and the word offsets of the
// block PelmoraReadReplay gives. Built for Node.js with the core itself, so the offsets are
// those of the WebAssembly core; run by the build, never shipped.
#include "package_replay.h"
#include "replay_file.h"
#include "replay_format.h"
#include "replay_limits.h"
#include "replay_outcome.h"
#include "replay_report.h"

#include <stddef.h>
#include <stdio.h>

enum : uint32_t {
    WORD_SIZE = 4,
};

static_assert(offsetof(PackageReplay, report) == 0, "the block starts with the report");
static_assert(sizeof(DeckRecord) % WORD_SIZE == 0 && sizeof(PackageReplay) % WORD_SIZE == 0,
              "the block is whole words");

static void Number(const char* name, unsigned long long value) {
    printf("export const %s = %llu;\n", name, value);
}

static void Words(const char* name, const char* (*word)(uint32_t), uint32_t count) {
    printf("export const %s = Object.freeze([", name);
    for (uint32_t i = 0; i < count; i++) {
        printf("%s'%s'", i ? ", " : "", word(i));
    }
    printf("]);\n");
}

static const char* OutcomeWord(uint32_t outcome) {
    return ReplayOutcomeWord(ReplayOutcome(outcome));
}

static const char* ReasonWord(uint32_t reason) {
    return TooLargeReasonWord(TooLargeReason(reason));
}

#define WORD_OF(type, field) unsigned(offsetof(type, field) / WORD_SIZE)

int main(void) {
    printf("// Made by the build from the core's C++ (wasm/write_core_constants.cpp): edit "
           "that, not this.\n\n");
    Number("DEFAULT_MAX_BODY_SIZE", DEFAULT_MAX_BODY_SIZE);
    Number("DEFAULT_MAX_DECK_SIZE", DEFAULT_MAX_DECK_TEXT_SIZE);
    Number("DEFAULT_PACKAGE_MAX_BODY_SIZE", DEFAULT_PACKAGE_MAX_BODY_SIZE);
    Number("DEFAULT_PACKAGE_MAX_MEMORY", DEFAULT_PACKAGE_MAX_MEMORY);
    Number("DEFAULT_PACKAGE_TIME_LIMIT", DEFAULT_PACKAGE_TIME_LIMIT);
    Number("DEFAULT_PACKAGE_POOL_WORKERS", DEFAULT_PACKAGE_POOL_WORKERS);
    Number("NO_BODY_LIMIT", NO_BODY_LIMIT);
    Number("REPLAY_HEADER_SIZE", REPLAY_HEADER_SIZE);
    Number("MAX_DECK_RECORDS", MAX_DECK_RECORDS);
    // The outcomes' numbers, as the core gives them, and their words in that order.
    printf("export const OUTCOME = Object.freeze({ CONVERTED: %u, TOO_LARGE: %u, "
           "WRITE_FAILED: %u });\n",
           unsigned(REPLAY_CONVERTED), unsigned(REPLAY_TOO_LARGE), unsigned(REPLAY_WRITE_FAILED));
    Words("OUTCOME_WORDS", OutcomeWord, REPLAY_OUTCOME_COUNT);
    Number("CORE_OUTCOME_COUNT", CORE_OUTCOME_COUNT);
    Words("TOO_LARGE_WORDS", ReasonWord, TOO_LARGE_NO_REPORT_MEMORY + 1);
    // The block's words: the report's, a deck record's within it, then the block's own.
    printf("export const REPORT = Object.freeze({ outcome: %u, declaredBodyBytes: %u, "
           "unpackedBodyBytes: %u, declaredDecks: %u, deckCount: %u, tooLarge: %u, "
           "decks: %u });\n",
           WORD_OF(ReplayReport, outcome), WORD_OF(ReplayReport, declaredBodyBytes),
           WORD_OF(ReplayReport, unpackedBodyBytes), WORD_OF(ReplayReport, declaredDecks),
           WORD_OF(ReplayReport, deckCount), WORD_OF(ReplayReport, tooLarge),
           WORD_OF(ReplayReport, decks));
    printf("export const RECORD = Object.freeze({ mainCount: %u, mainCodes: %u, extraCount: %u, "
           "extraCodes: %u, words: %u });\n",
           WORD_OF(DeckRecord, mainCount), WORD_OF(DeckRecord, mainCodes),
           WORD_OF(DeckRecord, extraCount), WORD_OF(DeckRecord, extraCodes),
           unsigned(sizeof(DeckRecord) / WORD_SIZE));
    printf("export const BLOCK = Object.freeze({ body: %u, texts: %u, textLengths: %u, "
           "words: %u });\n",
           WORD_OF(PackageReplay, body), WORD_OF(PackageReplay, texts),
           WORD_OF(PackageReplay, textLengths), unsigned(sizeof(PackageReplay) / WORD_SIZE));
    return 0;
}
