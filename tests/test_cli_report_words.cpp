// Every outcome, reason and deck state the command can report, walked against its messages:
// each failure has one, and success none.
#include "replay_outcome.h"
#include "report_words.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <string>

namespace {

// The outcomes after which nothing is wrong, and so nothing is said beyond the word.
bool IsFine(ReplayOutcome outcome) {
    return outcome == REPLAY_CONVERTED || outcome == REPLAY_KEPT || outcome == REPLAY_SKIPPED;
}

ReplayJob FailedJob(ReplayOutcome outcome, TooLargeReason reason) {
    ReplayJob job;
    job.outcome = outcome;
    job.tooLarge = reason;
    job.readError = ENOENT;
    job.declaredBodyBytes = 4096;
    job.unpackedBodyBytes = 1024;
    job.declaredDecks = 2;
    job.limit = 1 << 20;
    job.decks[0].path = "match.rep1.ydk";
    job.clashHolder = "other.rep";
    // A write that failed says so beside the deck; the replay's own line only when its path
    // leaves the output folder.
    job.leavesOutput = outcome == REPLAY_WRITE_FAILED;
    return job;
}

TEST(ReportWords, EveryFailedOutcomeHasItsMessage) {
    for (uint32_t outcome = 0; outcome < REPLAY_OUTCOME_COUNT; outcome++) {
        SCOPED_TRACE(ReplayOutcomeWord(ReplayOutcome(outcome)));
        std::string said = ReplayMessage(FailedJob(ReplayOutcome(outcome), TOO_LARGE_NONE),
                                         ReplayOutcome(outcome), false);
        EXPECT_EQ(said.empty(), IsFine(ReplayOutcome(outcome))) << said;
    }
}

TEST(ReportWords, EveryReasonTooLargeHasItsOwnMessage) {
    std::string before;
    for (uint32_t reason = TOO_LARGE_OVER_LIMIT; reason <= TOO_LARGE_NO_REPORT_MEMORY; reason++) {
        SCOPED_TRACE(TooLargeReasonWord(TooLargeReason(reason)));
        std::string said = ReplayMessage(FailedJob(REPLAY_TOO_LARGE, TooLargeReason(reason)),
                                         REPLAY_TOO_LARGE, false);
        EXPECT_EQ(said.rfind("too large: ", 0), 0u) << said;
        EXPECT_NE(said, before);
        before = said;
    }
}

TEST(ReportWords, OnlyAFailedDeckHasAMessage) {
    const DeckState STATES[] = {DECK_WRITTEN, DECK_KEPT, DECK_NAME_CLASH, DECK_WRITE_FAILED,
                                DECK_NOT_WRITTEN};
    for (DeckState state : STATES) {
        SCOPED_TRACE(int(state));
        DeckResult deck;
        deck.state = state;
        deck.error = ENOSPC;
        EXPECT_EQ(DeckMessage(deck).empty(), state != DECK_WRITE_FAILED);
    }
}

} // namespace
