// The words of the outcomes.
#include "replay_outcome.h"

static const char* const OUTCOME_WORDS[REPLAY_OUTCOME_COUNT] = {
    "converted",  "damaged",      "not-a-replay", "short-body", "too-large",
    "unreadable", "write-failed", "name-clash",   "kept",       "skipped",
};

const char* ReplayOutcomeWord(ReplayOutcome outcome) {
    return outcome < REPLAY_OUTCOME_COUNT ? OUTCOME_WORDS[outcome] : "unknown";
}

int IsUnpackFailure(ReplayOutcome outcome) {
    return outcome == REPLAY_DAMAGED || outcome == REPLAY_NOT_A_REPLAY ||
           outcome == REPLAY_TOO_LARGE;
}
