// Buffers from the task allocator, for unpacked bodies and deck texts.
#pragma once

#include <stdint.h>

// `size` bytes with undefined contents, or null when none can be had.
void* TaskAlloc(uint32_t size);

// Returns a buffer that TaskAlloc gave; always 0.
int TaskFree(void* buffer);
