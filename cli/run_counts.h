// The run's counts, kept apart from the printers, and the exit status they give.
#pragma once

#include "replay_job.h"

#include <stdint.h>

struct RunCounts {
    uint64_t converted = 0;
    uint64_t deckFilesWritten = 0;
    uint64_t damaged = 0;              // damaged and short bodies
    uint64_t skipped = 0;              // skipped and kept
    uint64_t failed = 0;               // everything else that is not converted
    uint64_t deadTempFilesRemoved = 0; // left by runs that ended without removing them
};

// Counts one reported replay; `outcome` is its final one.
void CountReplay(const ReplayJob& job, ReplayOutcome outcome, RunCounts* counts);

// `stopStatus` when the run was stopped (non-zero); else 1 when any replay was damaged or
// failed, 0 when every one converted, was kept or was skipped.
int RunExitStatus(const RunCounts& counts, int stopStatus);
