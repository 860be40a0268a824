// A worker's part of one replay: reading it, unpacking it and writing its deck files.
#pragma once

#include "deck_writer.h"
#include "replay_job.h"

#include <sys/types.h>

struct ConvertSettings {
    bool keepExisting;
    bool dryRun;
    bool keepCodes; // for the JSON report
    mode_t umask;
};

// Fills in the worker's part of `job`. Writes its deck files when it holds the first claim on
// their names; otherwise keeps their texts for WriteHeldDecks, once the claims are decided.
void ConvertJob(ReplayJob* job, const ConvertSettings& settings, TempSlot* slot);

// Writes the deck texts that ConvertJob kept, and releases them.
void WriteHeldDecks(ReplayJob* job, const ConvertSettings& settings, TempSlot* slot);

// Releases kept deck texts without writing them: their names were claimed before.
void DropHeldDecks(ReplayJob* job);

// The outcome of a replay once its deck files are written: the core's, unless it
// converted and a deck file failed, clashed, or every one was kept.
ReplayOutcome FinalOutcome(const ReplayJob& job);
