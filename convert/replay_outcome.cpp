// The words of the outcomes.
#include "replay_outcome.h"

// Turns outcomes and too-large reasons into fixed words, with the enum value as the index, so each
// table must keep its enum's order.
static const char* const OUTCOME_WORDS[REPLAY_OUTCOME_COUNT] = {
    "converted",  "damaged",      "not-a-replay", "short-body", "too-large",
    "unreadable", "write-failed", "name-clash",   "kept",       "skipped",
};

const char* ReplayOutcomeWord(ReplayOutcome outcome) {
    return outcome < REPLAY_OUTCOME_COUNT ? OUTCOME_WORDS[outcome] : "unknown";
}

static const char* const TOO_LARGE_WORDS[] = {
    "none",           "body-limit",  "deck-limit", "body-memory",
    "decoder-memory", "file-memory", "budget",     "report-memory",
};
// Catches a reason added at the end without a word, but not two words swapped.
static_assert(sizeof TOO_LARGE_WORDS / sizeof *TOO_LARGE_WORDS == TOO_LARGE_NO_REPORT_MEMORY + 1,
              "a word for each reason");

const char* TooLargeReasonWord(TooLargeReason reason) {
    return reason <= TOO_LARGE_NO_REPORT_MEMORY ? TOO_LARGE_WORDS[reason] : "unknown";
}

// REPLAY_SHORT_BODY gives 0 here, although CountReplay tallies it with the damaged replays.
int IsUnpackFailure(ReplayOutcome outcome) {
    return outcome == REPLAY_DAMAGED || outcome == REPLAY_NOT_A_REPLAY ||
           outcome == REPLAY_TOO_LARGE;
}
