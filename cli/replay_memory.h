// What one replay may take of the memory budget: its worst case before anything is allocated,
// and what it holds for the ordered stage once its worker is done.
#pragma once

#include "replay_format.h"
#include "replay_job.h"

#include <stdint.h>

// The most that converting a replay of `fileSize` bytes with `header` under `maxBodySize` can
// take: the core's worst case and, keeping the codes for the JSON report, those and their text
// in the JSON line.
uint64_t ReplayMemoryNeed(uint64_t fileSize, const ReplayHeader* header, uint32_t maxBodySize,
                          bool keepCodes);

// What `job` holds until the ordered stage has reported it: the deck texts it holds back, and
// its codes and their JSON line when it keeps them.
uint64_t ReplayMemoryHeld(const ReplayJob& job, bool keepCodes);

// Room enough for the JSON line of `job`, but for its messages.
uint64_t JsonLineRoom(const ReplayJob& job);
