// The human report on standard error: one line a problem, naming the path first, and the
// summary at the end.
#pragma once

#include "replay_job.h"
#include "run_counts.h"

#include <string>

// Every line `job` gives, each ending in a new line.
std::string ProblemLines(const ReplayJob& job, ReplayOutcome outcome, bool dryRun);

std::string SummaryLine(const RunCounts& counts, double seconds, bool dryRun, bool stopped);
