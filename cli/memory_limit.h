// How much memory this process may use: the default of the workers' memory budget.
#pragma once

#include <stdint.h>

// The smallest of the limits the system puts on this process's memory, in bytes; UINT64_MAX
// when it tells none. On Linux its files are read below the folder PELMORA_SYSTEM_ROOT names
// when that is set (the tests' stand-in for /proc and /sys), else below /.
uint64_t UsableMemory();
