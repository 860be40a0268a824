// Counting the replays of a run by their final outcomes.
#include "run_counts.h"

// Puts each replay in one of four tallies, two of which later decide the exit status; deck files
// are added whatever the outcome.
void CountReplay(const ReplayJob& job, ReplayOutcome outcome, RunCounts* counts) {
    counts->deckFilesWritten += WrittenDeckCount(job);
    switch (outcome) {
    case REPLAY_CONVERTED:
        counts->converted++;
        break;
    case REPLAY_DAMAGED:
    case REPLAY_SHORT_BODY:
        counts->damaged++;
        break;
    case REPLAY_SKIPPED:
    case REPLAY_KEPT:
        counts->skipped++;
        break;
    // An outcome without a case counts as failed and so turns the exit status to 1.
    default:
        counts->failed++;
        break;
    }
}

int RunExitStatus(const RunCounts& counts, int stopStatus) {
    if (stopStatus) {
        return stopStatus;
    }
    return counts.damaged || counts.failed ? 1 : 0;
}
