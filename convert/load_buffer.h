// The load buffer of one replay: the file's bytes, then LOAD_TAIL_SIZE zero bytes. Every
// reader of replays takes it from here, whether the bytes come from a file or from a caller.
#pragma once

#include <stdint.h>

// A zero-filled buffer with room for `fileSize` bytes and the zero tail after them, or null
// when that would pass 32 bits or cannot be had. It goes back with FreeLoadBuffer.
uint8_t* NewLoadBuffer(uint32_t fileSize);

void FreeLoadBuffer(uint8_t* buffer);
