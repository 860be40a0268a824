// An allocator in place of the task allocator: it counts, records sizes, and fails on demand.
#pragma once

#include <stdint.h>

#include <vector>

struct FakeTaskMemory {
    std::vector<uint32_t> sizes; // every size asked for, in order
    int live = 0;                // buffers given and not yet returned
    int failAt = -1;             // the call (counted from 0) that gets no buffer, or -1
    bool failAll = false;
};

// The state of the fake, reset by each test.
FakeTaskMemory& TaskMemory();
void ResetTaskMemory();
