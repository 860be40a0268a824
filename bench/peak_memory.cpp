// Runs one conversion in a child started afresh and reads its peak resident size.
#include "peak_memory.h"

#include "convert_replay.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static void ConvertPath(const char* path) {
    ReplayPath buffer;
    snprintf(buffer, sizeof buffer, "%s", path);
    ConvertReplayFile(buffer);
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
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    int report[2];
    if (length <= 0 || pipe(report) != 0) {
        return 0;
    }
    self[length] = '\0';
    char* argv[] = {self, const_cast<char*>(PEAK_CHILD_ARGUMENT), const_cast<char*>(warmup),
                    const_cast<char*>(replay), nullptr};
    // The failure message of a bad replay is no concern here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 1);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    pid_t child;
    int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    char text[64] = "";
    ssize_t got = spawned == 0 ? read(report[0], text, sizeof text - 1) : -1;
    close(report[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || got <= 0) {
        return 0;
    }
    text[got] = '\0';
    return strtoull(text, nullptr, 10) * 1024;
}
