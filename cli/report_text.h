// The human report on standard error: one line a problem, naming the path first, and the
// summary at the end.
#pragma once

#include "replay_job.h"

#include <stdint.h>

#include <string>

struct RunCounts {
    uint64_t converted = 0;
    uint64_t deckFilesWritten = 0;
    uint64_t damaged = 0; // damaged and short bodies
    uint64_t skipped = 0; // skipped and kept
    uint64_t failed = 0;  // everything else that is not converted
};

// What happened to the replay itself, for its line and its JSON "message"; empty when
// nothing went wrong. `outcome` is the replay's final one.
std::string ReplayMessage(const ReplayJob& job, ReplayOutcome outcome, bool dryRun);

// Why a deck file could not be written, for its line and its JSON "message".
std::string DeckMessage(const DeckResult& deck);

// Every line `job` gives, each ending in a new line.
std::string ProblemLines(const ReplayJob& job, ReplayOutcome outcome, bool dryRun);

void CountReplay(const ReplayJob& job, ReplayOutcome outcome, RunCounts* counts);

// Whether the outcome makes the exit status 1.
bool IsFailure(ReplayOutcome outcome);

std::string SummaryLine(const RunCounts& counts, double seconds, bool dryRun, bool stopped);
