// Task buffers from the COM task allocator, obtained on first use and kept for the
// process's life. COM itself is never initialised: CoGetMalloc does not need it.
#include "task_memory.h"

#include <objbase.h>

static IMalloc* taskMalloc;

void* TaskAlloc(uint32_t size) {
    if (!taskMalloc && CoGetMalloc(MEMCTX_TASK, &taskMalloc) != S_OK) {
        taskMalloc = nullptr;
        return nullptr;
    }
    return taskMalloc->Alloc(size);
}

int TaskFree(void* buffer) {
    taskMalloc->Free(buffer);
    return 0;
}
