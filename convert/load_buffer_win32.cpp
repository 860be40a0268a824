// Load buffers from GlobalAlloc: fixed blocks, zero-filled.
#include "load_buffer.h"

#include "replay_format.h"

#include <windows.h>

// Without GMEM_MOVEABLE the handle GlobalAlloc gives is the block's address, so the cast holds and
// GlobalFree takes it back.
uint8_t* NewLoadBuffer(uint32_t fileSize) {
    if (fileSize > UINT32_MAX - LOAD_TAIL_SIZE) {
        return nullptr;
    }
    return static_cast<uint8_t*>(GlobalAlloc(GMEM_ZEROINIT, SIZE_T(fileSize) + LOAD_TAIL_SIZE));
}

void FreeLoadBuffer(uint8_t* buffer) {
    GlobalFree(buffer);
}
