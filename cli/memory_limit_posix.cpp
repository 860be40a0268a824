// The memory a POSIX system tells: the physical memory, and RLIMIT_AS.
#include "memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

uint64_t UsableMemory() {
    uint64_t usable = UINT64_MAX;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        usable = uint64_t(pages) * uint64_t(pageSize);
    }
    struct rlimit addressSpace;
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY &&
        uint64_t(addressSpace.rlim_cur) < usable) {
        usable = uint64_t(addressSpace.rlim_cur);
    }
    return usable;
}

// The system's allocator and thread stacks are left as they are.
void FitProcessToMemory() {}
