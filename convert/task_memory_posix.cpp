// Task buffers from the C library's allocator.
#include "task_memory.h"

#include <stdlib.h>

void* TaskAlloc(uint32_t size) {
    return malloc(size);
}

int TaskFree(void* buffer) {
    free(buffer);
    return 0;
}
