// An allocator in place of the task allocator: it counts, records sizes, and fails on demand.
#include "fake_task_memory.h"

#include "task_memory.h"

#include <stdlib.h>

FakeTaskMemory& TaskMemory() {
    static FakeTaskMemory memory;
    return memory;
}

void ResetTaskMemory() {
    TaskMemory() = FakeTaskMemory();
}

void* TaskAlloc(uint32_t size) {
    FakeTaskMemory& memory = TaskMemory();
    int call = int(memory.sizes.size());
    memory.sizes.push_back(size);
    if (memory.failAll || call == memory.failAt) {
        return nullptr;
    }
    memory.live++;
    return malloc(size ? size : 1);
}

int TaskFree(void* buffer) {
    TaskMemory().live--;
    free(buffer);
    return 0;
}
