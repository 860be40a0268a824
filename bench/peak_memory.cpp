// Runs one conversion in a child started afresh and reads its peak resident size.
#include "peak_memory.h"

#include "convert_replay.h"
#include "run_command.h"
#include "unpack_failure.h"

#include <stdio.h>

static void ConvertPath(const char* path) {
    ReplayPath buffer;
    snprintf(buffer, sizeof buffer, "%s", path);
    ConvertReplayFile(buffer, ShowUnpackFailure);
}

// The peak resident size of this process so far, from the kernel's high-water mark.
static unsigned long long PeakResidentKib(void) {
    FILE* status = fopen("/proc/self/status", "r");
    unsigned long long kib = 0;
    char line[256];
    while (status && fgets(line, sizeof line, status)) {
        if (sscanf(line, "VmHWM: %llu kB", &kib) == 1) {
            break;
        }
    }
    if (status) {
        fclose(status);
    }
    return kib;
}

int RunPeakChild(int argc, char** argv) {
    ConvertPath(argv[2]);
    if (argc > 3) {
        ConvertPath(argv[3]);
    }
    printf("%llu\n", PeakResidentKib());
    return 0;
}

// The child reports its own high-water mark: the rusage of a spawned child also counts the
// parent's pages it shared before exec.
uint64_t MeasurePeakResident(const char* warmup, const char* replay) {
    std::vector<std::string> argv = {ThisProgram(), PEAK_CHILD_ARGUMENT, warmup};
    if (replay) {
        argv.push_back(replay);
    }
    return RunForKib(argv);
}
