// The processors online, where the system tells no affinity mask or CPU quota.
#include "processors.h"

#include <unistd.h>

unsigned UsableProcessors() {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}
