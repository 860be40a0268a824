// The run's counts of replays by their final outcomes, and the exit status they give.
#include "run_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case is a list of replay outcomes, counted one after another into a single RunCounts, whose
// totals and exit status are then compared with the table. The outcome decides which total a
// replay adds to, while the states of its decks decide how many files are counted as written.
struct Reported {
    ReplayOutcome outcome;
    uint32_t writtenDecks; // of two
};

struct CountCase {
    const char* name;
    std::vector<Reported> replays;
    // converted, deck files written, damaged, skipped, failed
    std::vector<uint64_t> counts;
    int status;
};

void PrintTo(const CountCase& c, std::ostream* out) {
    *out << c.name;
}

// A damaged or short replay counts as damaged and still adds its written decks: two decks and then
// one make 3 files. Kept replays count as skipped, and they leave the status 0.
const CountCase COUNT_CASES[] = {
    {"none", {}, {0, 0, 0, 0, 0}, 0},
    {"converted", {{REPLAY_CONVERTED, 2}, {REPLAY_CONVERTED, 2}}, {2, 4, 0, 0, 0}, 0},
    {"kept_and_skipped", {{REPLAY_KEPT, 0}, {REPLAY_SKIPPED, 0}}, {0, 0, 0, 2, 0}, 0},
    {"damaged", {{REPLAY_CONVERTED, 2}, {REPLAY_DAMAGED, 1}}, {1, 3, 1, 0, 0}, 1},
    {"short_body", {{REPLAY_SHORT_BODY, 1}}, {0, 1, 1, 0, 0}, 1},
    {"not_a_replay", {{REPLAY_NOT_A_REPLAY, 0}}, {0, 0, 0, 0, 1}, 1},
    {"too_large", {{REPLAY_TOO_LARGE, 0}}, {0, 0, 0, 0, 1}, 1},
    {"unreadable", {{REPLAY_UNREADABLE, 0}}, {0, 0, 0, 0, 1}, 1},
    {"write_failed", {{REPLAY_WRITE_FAILED, 1}}, {0, 1, 0, 0, 1}, 1},
    {"name_clash", {{REPLAY_CONVERTED, 2}, {REPLAY_NAME_CLASH, 0}}, {1, 2, 0, 0, 1}, 1},
};

class RunCountsOf : public testing::TestWithParam<CountCase> {};

TEST_P(RunCountsOf, GiveTheExitStatus) {
    const CountCase& c = GetParam();
    RunCounts counts;
    for (const Reported& replay : c.replays) {
        ReplayJob job;
        job.deckCount = 2;
        // The decks not written get two different states, to show that neither is counted as a
        // file.
        job.decks[0].state = replay.writtenDecks > 0 ? DECK_WRITTEN : DECK_NAME_CLASH;
        job.decks[1].state = replay.writtenDecks > 1 ? DECK_WRITTEN : DECK_WRITE_FAILED;
        CountReplay(job, replay.outcome, &counts);
    }
    // The parentheses around the braces keep their commas from splitting the macro's arguments.
    EXPECT_EQ(std::vector<uint64_t>({counts.converted, counts.deckFilesWritten, counts.damaged,
                                     counts.skipped, counts.failed}),
              c.counts);
    EXPECT_EQ(RunExitStatus(counts, 0), c.status);
    // A stop gives its own status, whatever the replays did.
    EXPECT_EQ(RunExitStatus(counts, 130), 130);
    EXPECT_EQ(RunExitStatus(counts, 141), 141);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunCountsOf, testing::ValuesIn(COUNT_CASES),
                         [](const testing::TestParamInfo<CountCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
