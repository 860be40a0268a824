// The most memory that reading one replay through the core can take, known from its file's
// size and header before any buffer of its size is taken.
#pragma once

#include "replay_format.h"

#include <stdint.h>

// For a file of `fileSize` bytes whose first bytes are `header` (the bytes a short file lacks
// read as zeros), read under `maxBodySize`: the load buffer, the body (only the probe when it
// is over the limit), the decoder's tables and their snapshot for the header's lc and lp,
// and deck texts of at most 3 bytes a body byte, each in at least its smallest buffer.
uint64_t ReplayWorstCase(uint64_t fileSize, const ReplayHeader* header, uint32_t maxBodySize);

// The most bytes of deck text that a body of `bodySize` bytes can give, in their buffers.
uint64_t DeckTextsWorstCase(uint64_t bodySize);

// The body the core may unpack for a declared size under `maxBodySize`.
uint64_t BodyWorstCase(uint32_t declaredBodyBytes, uint32_t maxBodySize);
