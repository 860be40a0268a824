// A worker's part of one replay: reading it, unpacking it and writing its deck files, or
// holding their texts back for the ordered stage; and the writing of one deck file, which
// the ordered stage does the same way.
#pragma once

#include "deck_writer.h"
#include "memory_budget.h"
#include "replay_job.h"

#include <sys/types.h>

#include <functional>

struct ConvertSettings {
    bool keepExisting;
    bool dryRun;
    bool keepCodes; // for the JSON report
    mode_t umask;
    uint32_t maxBodySize; // for ReadReplay
    bool followLinks;     // a replay met in a walk may be a link
    uint64_t maxDeckSize; // the deck text a replay may write, in all its deck files
};

// Fills in the worker's part of `job`. Reserves its worst case in `budget` once its file is
// open, waiting while the budget is taken (after calling `beforeWait`), and leaves reserved
// what it holds afterwards (`memoryHeld`). Stages its deck files when it holds the first claim
// on their names and the workers have room for more staged files; otherwise holds their texts
// in its decks, for the ordered stage to write or drop once the claims are decided. A stop that
// ends the wait marks the job abandoned.
void ConvertJob(ReplayJob* job, const ConvertSettings& settings, TempFiles* files,
                MemoryBudget* budget, const std::function<void()>& beforeWait);

// Stages `text` as the file of `deck` and sets its state (and error).
void WriteDeck(DeckResult* deck, const char* text, const ConvertSettings& settings,
               TempFiles* files);
