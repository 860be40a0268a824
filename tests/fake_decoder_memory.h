// An allocator in place of the decoders' own: it counts their bytes, keeps their peak, and
// refuses every allocation from a given one on.
#pragma once

#include <stddef.h>

struct FakeDecoderMemory {
    int calls = 0;     // allocations asked for
    int failFrom = -1; // the first call (counted from 0) that gets nothing, or -1
    int live = 0;      // allocations given and not yet returned
    size_t bytes = 0;  // their bytes
    size_t peak = 0;   // the most bytes held at once
};

// The state of the fake, reset by each test.
FakeDecoderMemory& DecoderMemory();
void ResetDecoderMemory();
