// One replay's bytes in, a report of what they hold out: for front ends that show or write
// the decks themselves. Shows nothing and keeps no state, so threads may read replays at once.
#pragma once

#include "replay_file.h"
#include "replay_format.h"
#include "replay_limits.h"
#include "replay_outcome.h"

#include <stdint.h>

struct ReplayReport {
    ReplayOutcome outcome;      // REPLAY_CONVERTED to REPLAY_TOO_LARGE
    uint32_t declaredBodyBytes; // the header's bodySize
    uint32_t unpackedBodyBytes; // the good bytes that unpacked
    uint32_t declaredDecks;     // 2 or 4; 0 when the options word did not unpack
    uint32_t deckCount;         // the first this many records were read whole
    TooLargeReason tooLarge;    // why it is too large; TOO_LARGE_NONE for any other outcome
    DeckRecord decks[MAX_DECK_RECORDS];
};

// Unpacks the replay in `loadBuffer` (a load buffer of `length` file bytes and its zero tail)
// and reads its deck records into `report`. Gives the body buffer the records point into,
// to be returned with TaskFree, or null when no body buffer could be had (too large).
//
// A body declared over `maxBodySize` is too large without being reserved, unless its stream
// fails within its first bytes: then it is read from them, and is not a replay or damaged as
// they hold. Under a limit the same holds for a body whose buffer cannot be had. NO_BODY_LIMIT
// reserves any body, and one that cannot be had is too large. A decoder that gets no memory
// makes the replay too large, never damaged or not a replay.
uint8_t* ReadReplay(const uint8_t* loadBuffer, uint32_t length, uint32_t maxBodySize,
                    ReplayReport* report);

// Makes a replay whose decks' texts would take more than `maxDeckTextSize` bytes in all too
// large (TOO_LARGE_OVER_DECK_LIMIT), its decks left unread; gives 1 when it did. The body
// ReadReplay gave is still the caller's to return.
int LimitDeckTexts(ReplayReport* report, uint64_t maxDeckTextSize);
