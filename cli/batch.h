// A whole run: a producer takes the paths in the given order, workers convert replays in
// parallel, and an ordered stage decides the claims on deck file names, prints the reports
// in the given order and keeps the counts.
#pragma once

#include "options.h"
#include "run_stop.h"

// Converts every replay `options` names with `jobs` workers; gives the exit status.
int RunBatch(const Options& options, unsigned jobs, RunStop* stop);
