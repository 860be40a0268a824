// How much memory this process may use: the default of the workers' memory budget; and the
// allocator kept to it, so that what the budget counts is what the process holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : size_t {
    // Every thread's stack: no thread keeps large frames, and the default, RLIMIT_STACK, is 8 MiB
    // a thread, which 32 workers would take of an address space limit before any replay.
    THREAD_STACK_SIZE = 1 << 20,
    // What the process takes beside the replays and the stacks: its code and libraries (about
    // 10 MiB of address space), the allocator's own, the claims and the report's buffers.
    PROCESS_ROOM = 16 << 20,
};

// The smallest of the limits the system puts on this process's memory, in bytes; UINT64_MAX
// when it tells none. On Linux its files are read below the folder PELMORA_SYSTEM_ROOT names
// when that is set and the build runs the tests (their stand-in for /proc and /sys), else
// below /.
uint64_t UsableMemory();

// Keeps what the process takes beside the replays small and known: every thread's stack
// THREAD_STACK_SIZE; every large block mapped apart, so that a freed body or decoder table goes
// back to the system at once rather than staying in the arena of the worker that held it; and,
// under an address space limit, one arena for every thread, as each of its own would reserve
// 64 MiB of it.
void FitProcessToMemory();
