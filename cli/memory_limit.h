// How much memory this process may use: the default of the workers' memory budget; and the
// allocator kept to it, so that what the budget counts is what the process holds.
#pragma once

#include <stdint.h>

// The smallest of the limits the system puts on this process's memory, in bytes; UINT64_MAX
// when it tells none. On Linux its files are read below the folder PELMORA_SYSTEM_ROOT names
// when that is set (the tests' stand-in for /proc and /sys), else below /.
uint64_t UsableMemory();

// Has every large block mapped apart, so that a freed body or decoder table goes back to the
// system at once rather than staying in the arena of the worker that held it.
void MapLargeBlocksApart();
