// Load buffers from the C library's allocator.
#include "load_buffer.h"

#include "replay_format.h"

#include <stdlib.h>

uint8_t* NewLoadBuffer(uint32_t fileSize) {
    // Where size_t has 32 bits too, the tail must not wrap the request round to a small one.
    if (fileSize > UINT32_MAX - LOAD_TAIL_SIZE) {
        return nullptr;
    }
    return static_cast<uint8_t*>(calloc(1, size_t(fileSize) + LOAD_TAIL_SIZE));
}

void FreeLoadBuffer(uint8_t* buffer) {
    free(buffer);
}
