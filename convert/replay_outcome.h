// What became of one replay: one set of outcomes, the same words in every front end.
#pragma once

#include <stdint.h>

enum ReplayOutcome : uint32_t {
    // Found by the core from the replay's bytes.
    REPLAY_CONVERTED,    // the body unpacked whole and held every deck it declares
    REPLAY_DAMAGED,      // the body could not be unpacked past some point; decks before it read
    REPLAY_NOT_A_REPLAY, // the body could not be unpacked and not one deck could be read
    REPLAY_SHORT_BODY,   // the body unpacked whole but ends before the decks it declares
    REPLAY_TOO_LARGE,    // over a limit, or memory ran out: TooLargeReason says which
    // Found by a front end, reading the file or writing its deck files.
    REPLAY_UNREADABLE,   // the file cannot be opened or read
    REPLAY_WRITE_FAILED, // a deck file could not be written
    REPLAY_NAME_CLASH,   // a deck file name was already taken by an earlier replay of the run
    REPLAY_KEPT,         // every deck file it would write exists and was kept
    REPLAY_SKIPPED,      // found in a folder and not a replay: left alone
    REPLAY_OUTCOME_COUNT,
};

enum : uint32_t {
    // The outcomes the core itself gives come first.
    CORE_OUTCOME_COUNT = REPLAY_UNREADABLE,
};

// Why a replay is too large: the core's reasons, then the front ends' own.
enum TooLargeReason : uint32_t {
    TOO_LARGE_NONE,              // not too large
    TOO_LARGE_OVER_LIMIT,        // its declared body is over the body limit
    TOO_LARGE_OVER_DECK_LIMIT,   // the text of its decks is over the deck text limit
    TOO_LARGE_NO_BODY_MEMORY,    // no buffer of its declared body's size could be had
    TOO_LARGE_NO_DECODER_MEMORY, // the decoder got no memory for its tables
    TOO_LARGE_NO_FILE_MEMORY,    // no load buffer of its file's size could be had
    TOO_LARGE_OVER_BUDGET,       // its worst case is over a front end's whole memory budget
    TOO_LARGE_NO_REPORT_MEMORY,  // no memory for what a front end keeps of it for its report
};

// The outcome's word, as in reports and page states: "converted", "not-a-replay", ...
const char* ReplayOutcomeWord(ReplayOutcome outcome);

// The reason's word, as the package's and the page's messages tell them apart: "body-limit",
// "decoder-memory", ...
const char* TooLargeReasonWord(TooLargeReason reason);

// 1 when the body did not unpack whole or had no buffer (damaged, not a replay, too large):
// the outcomes for which the Windows program shows its one message box.
int IsUnpackFailure(ReplayOutcome outcome);
