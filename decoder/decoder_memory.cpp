// The decoders' memory from the C library's allocator.
#include "lzma_memory.h"

#include <stdlib.h>

void* DecoderAlloc(size_t size) {
    return malloc(size);
}

void DecoderFree(void* address) {
    free(address);
}
