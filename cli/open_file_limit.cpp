// The limit on open files, through getrlimit and setrlimit.
#include "open_file_limit.h"

#include <sys/resource.h>

// Lifts the soft limit only when it is below `wanted`, at most to the hard limit, and answers with
// the limit in force capped at `wanted`, or 0 when it cannot be read.
size_t RaiseOpenFileLimit(size_t wanted) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlim_t raised = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted ? rlim_t(wanted)
                                                                                   : limit.rlim_max;
        struct rlimit asked = {raised, limit.rlim_max};
        // A refused raise leaves the old soft limit as the answer.
        if (setrlimit(RLIMIT_NOFILE, &asked) == 0) {
            limit.rlim_cur = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted ? wanted
                                                                      : size_t(limit.rlim_cur);
}
