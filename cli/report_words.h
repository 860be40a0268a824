// The words both printers use: what happened to a replay and to each of its deck files.
#pragma once

#include "replay_job.h"

#include <string>

// What happened to the replay itself, for its line and its JSON "message"; empty when
// nothing went wrong. `outcome` is the replay's final one.
std::string ReplayMessage(const ReplayJob& job, ReplayOutcome outcome, bool dryRun);

// The clash of a replay whose deck file names an earlier replay of the run holds.
std::string ClashMessage(const ReplayJob& job);

// Why a deck file could not be written, for its line and its JSON "message".
std::string DeckMessage(const DeckResult& deck);
