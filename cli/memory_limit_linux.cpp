// Linux's limits on memory: MemAvailable, RLIMIT_AS, and what the memory cgroup of this process
// and every group above it leave, in cgroup v2 (memory.max less memory.current) and in cgroup v1
// (memory.limit_in_bytes less memory.usage_in_bytes).
#include "memory_limit.h"

#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

static std::string SystemRoot() {
    const char* root = PELMORA_SYSTEM_ROOT_HOOK ? getenv("PELMORA_SYSTEM_ROOT") : nullptr;
    return root ? root : "";
}

static void Lower(uint64_t* limit, uint64_t value) {
    if (value < *limit) {
        *limit = value;
    }
}

// The first number in the file; false when there is none ("max" included).
static bool ReadNumber(const std::string& path, uint64_t* value) {
    std::ifstream file(path);
    unsigned long long number;
    if (!(file >> number)) {
        return false;
    }
    *value = number;
    return true;
}

static uint64_t AvailableMemory(const std::string& root) {
    std::ifstream meminfo(root + "/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        unsigned long long kib;
        std::istringstream fields(line);
        std::string name, unit;
        if (fields >> name >> kib && name == "MemAvailable:") {
            return kib <= UINT64_MAX / 1024 ? uint64_t(kib) * 1024 : UINT64_MAX;
        }
    }
    return UINT64_MAX;
}

// What one group's limit leaves; UINT64_MAX when the group sets none.
static uint64_t GroupRoom(const std::string& folder, const char* limitName, const char* usageName) {
    uint64_t limit = 0, usage = 0;
    if (!ReadNumber(folder + "/" + limitName, &limit)) {
        return UINT64_MAX;
    }
    ReadNumber(folder + "/" + usageName, &usage);
    return limit > usage ? limit - usage : 0;
}

// The least room of `group` and the groups above it, under the hierarchy mounted at `mount`.
static uint64_t HierarchyRoom(const std::string& mount, std::string group, const char* limitName,
                              const char* usageName) {
    uint64_t room = UINT64_MAX;
    for (;;) {
        Lower(&room, GroupRoom(mount + group, limitName, usageName));
        size_t slash = group.find_last_of('/');
        if (slash == std::string::npos || group.size() <= 1) {
            return room;
        }
        group.resize(slash ? slash : 1);
    }
}

// Whether the controller list of a cgroup v1 line ("4:memory:/path") names memory.
static bool NamesMemory(const std::string& controllers) {
    std::istringstream names(controllers);
    std::string name;
    while (std::getline(names, name, ',')) {
        if (name == "memory") {
            return true;
        }
    }
    return false;
}

static uint64_t CgroupRoom(const std::string& root) {
    std::ifstream membership(root + "/proc/self/cgroup");
    std::string line;
    uint64_t room = UINT64_MAX;
    while (std::getline(membership, line)) {
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        std::string controllers = line.substr(first + 1, second - first - 1);
        std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            // cgroup v2 is mounted alone at /sys/fs/cgroup, or beside v1 at .../unified.
            for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                Lower(&room, HierarchyRoom(root + mount, group, "memory.max", "memory.current"));
            }
        } else if (NamesMemory(controllers)) {
            Lower(&room, HierarchyRoom(root + "/sys/fs/cgroup/memory", group,
                                       "memory.limit_in_bytes", "memory.usage_in_bytes"));
        }
    }
    return room;
}

uint64_t UsableMemory() {
    std::string root = SystemRoot();
    uint64_t usable = AvailableMemory(root);
    struct rlimit addressSpace;
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        Lower(&usable, uint64_t(addressSpace.rlim_cur));
    }
    Lower(&usable, CgroupRoom(root));
    return usable;
}

// glibc raises its threshold for mapping a block apart each time such a block is freed, up to
// 32 MiB, after which every worker's arena keeps the largest tables it ever held; a threshold
// that is set stays where it is.
void FitProcessToMemory() {
    enum { LARGE_BLOCK = 128 * 1024 };
    mallopt(M_MMAP_THRESHOLD, LARGE_BLOCK);
    struct rlimit addressSpace;
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        mallopt(M_ARENA_MAX, 1);
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, THREAD_STACK_SIZE);
        pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
}
