// The processors in this process's affinity mask, capped by the CPU quota of its cgroup
// (cgroup v2 "cpu.max" of its own group and of every group above it).
#include "processors.h"

#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

static unsigned AffinityProcessors() {
    // The mask may be wider than the default cpu_set_t on machines with many processors.
    for (int processors = 1024; processors <= 1 << 20; processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        size_t size = CPU_ALLOC_SIZE(processors);
        if (!set) {
            break;
        }
        if (sched_getaffinity(0, size, set) == 0) {
            int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return count > 0 ? unsigned(count) : 1;
        }
        CPU_FREE(set);
        if (errno != EINVAL) {
            break;
        }
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}

// The whole processors a "cpu.max" line ("QUOTA PERIOD" or "max PERIOD") allows, rounded up;
// 0 for no limit.
static unsigned QuotaProcessors(const std::string& folder) {
    std::ifstream file(folder + "/cpu.max");
    std::string quota;
    unsigned long long period = 0;
    if (!(file >> quota >> period) || quota == "max" || period == 0) {
        return 0;
    }
    unsigned long long microseconds = strtoull(quota.c_str(), nullptr, 10);
    unsigned long long whole = (microseconds + period - 1) / period;
    return whole ? unsigned(whole < 1u << 20 ? whole : 1u << 20) : 1;
}

static unsigned CgroupProcessors() {
    static const char CGROUP_ROOT[] = "/sys/fs/cgroup";
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    unsigned limit = 0;
    while (std::getline(membership, line)) {
        // The one line of cgroup v2 is "0::/path".
        if (line.compare(0, 3, "0::") != 0) {
            continue;
        }
        std::string group = line.substr(3);
        for (;;) {
            unsigned allowed = QuotaProcessors(CGROUP_ROOT + group);
            if (allowed && (!limit || allowed < limit)) {
                limit = allowed;
            }
            size_t slash = group.find_last_of('/');
            if (slash == std::string::npos || group.size() <= 1) {
                break;
            }
            group.resize(slash);
        }
    }
    return limit;
}

unsigned UsableProcessors() {
    unsigned processors = AffinityProcessors();
    unsigned quota = CgroupProcessors();
    return quota && quota < processors ? quota : processors;
}
