// A replay's outcome and decks, from its load buffer.
#include "replay_report.h"

#include "deck_text.h"
#include "little_endian.h"
#include "replay_file.h"

// Unpacks a load buffer's body, reads the deck records from it, and picks the outcome from both
// results. A second pass over the filled report can then overrule that outcome when the deck texts
// are too long in all.
static ReplayOutcome OutcomeOf(int whole, uint32_t deckCount, uint32_t declaredDecks) {
    if (!whole) {
        return deckCount ? REPLAY_DAMAGED : REPLAY_NOT_A_REPLAY;
    }
    // Without the zero test, a body too short to declare its decks would match 0 with 0 and count
    // as converted.
    return declaredDecks && deckCount == declaredDecks ? REPLAY_CONVERTED : REPLAY_SHORT_BODY;
}

uint8_t* ReadReplay(const uint8_t* loadBuffer, uint32_t length, uint32_t maxBodySize,
                    ReplayReport* report) {
    ReplayHeader header;
    UnpackedBody unpacked = UnpackReplayBody(loadBuffer, length, maxBodySize, &header);
    report->declaredBodyBytes = unpacked.declaredBodyBytes;
    report->unpackedBodyBytes = unpacked.body ? unpacked.unpackedBodyBytes : 0;
    report->tooLarge = unpacked.tooLarge;
    // Set before the early return, so a report without a body still holds valid counts.
    report->declaredDecks = 0;
    report->deckCount = 0;
    if (!unpacked.body) {
        report->outcome = REPLAY_TOO_LARGE;
        return nullptr;
    }
    report->deckCount =
        ReadDeckRecords(unpacked.body, unpacked.unpackedBodyBytes, LoadWord32(header.flags),
                        report->decks, &report->declaredDecks);
    report->outcome = OutcomeOf(unpacked.whole, report->deckCount, report->declaredDecks);
    return unpacked.body;
}

int LimitDeckTexts(ReplayReport* report, uint64_t maxDeckTextSize) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < report->deckCount; i++) {
        total += DeckTextLength(&report->decks[i]);
    }
    // A total exactly at the limit passes.
    if (total <= maxDeckTextSize) {
        return 0;
    }
    report->outcome = REPLAY_TOO_LARGE;
    report->tooLarge = TOO_LARGE_OVER_DECK_LIMIT;
    report->deckCount = 0;
    return 1;
}
