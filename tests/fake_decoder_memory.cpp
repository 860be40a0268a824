// An allocator in place of the decoders' own: it counts, keeps the peak, and fails on demand.
#include "fake_decoder_memory.h"

#include "lzma_memory.h"

#include <stdlib.h>
#include <string.h>

// Each block carries its size before it, so that a free can take its bytes off.
enum : size_t { SIZE_PREFIX = 16 };

FakeDecoderMemory& DecoderMemory() {
    static FakeDecoderMemory memory;
    return memory;
}

void ResetDecoderMemory() {
    DecoderMemory() = FakeDecoderMemory();
}

void* DecoderAlloc(size_t size) {
    FakeDecoderMemory& memory = DecoderMemory();
    int call = memory.calls++;
    if (memory.failFrom >= 0 && call >= memory.failFrom) {
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(malloc(SIZE_PREFIX + size));
    if (!block) {
        return nullptr;
    }
    memcpy(block, &size, sizeof size);
    memory.live++;
    memory.bytes += size;
    memory.peak = memory.bytes > memory.peak ? memory.bytes : memory.peak;
    return block + SIZE_PREFIX;
}

void DecoderFree(void* address) {
    if (!address) {
        return;
    }
    unsigned char* block = static_cast<unsigned char*>(address) - SIZE_PREFIX;
    size_t size;
    memcpy(&size, block, sizeof size);
    FakeDecoderMemory& memory = DecoderMemory();
    memory.live--;
    memory.bytes -= size;
    free(block);
}
