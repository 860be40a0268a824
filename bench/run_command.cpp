// Spawning the command, and measuring its peak memory through a small launcher.
#include "run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts commands as child processes and measures their peak memory. MeasureCommandPeak runs this
// executable again with LAUNCHER_ARGUMENT, and that process's main must hand over to RunLauncher,
// which forks the command, waits for it and prints its peak; RunForKib reads the number through a
// pipe. The small process in between keeps the benchmark's own resident pages out of the figure.
// Failures come back as 0.
extern char** environ;

// Spawns `argv` with standard output going to `outputFd` and standard error thrown away.
static pid_t Spawn(const std::vector<std::string>& argv, int outputFd) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // Borrows the strings of `argv`, which outlive the spawn call.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Gives 1 only for a normal exit with status 0; a failed spawn, a signal or another status gives
// 0.
int RunCommand(const std::vector<std::string>& argv) {
    pid_t child = Spawn(argv, -1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

int RunLauncher(int argc, char** argv) {
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // argv ends with a null pointer, so its tail is already a valid argument list, with the
        // command's path first.
        execv(argv[2], argv + 2);
        // _exit leaves alone the stdio buffers copied by fork, and the non-zero status makes the
        // launcher report failure.
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (argc < 3 || child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return 1;
    }
    // Linux gives ru_maxrss in KiB, the unit RunForKib expects.
    printf("%ld\n", usage.ru_maxrss);
    return 0;
}

uint64_t RunForKib(const std::vector<std::string>& argv) {
    int report[2];
    if (pipe(report) != 0) {
        return 0;
    }
    pid_t child = Spawn(argv, report[1]);
    // With this end still open here, the read below would never see the end of the pipe if the
    // child printed nothing.
    close(report[1]);
    char text[64] = "";
    ssize_t got = child > 0 ? read(report[0], text, sizeof text - 1) : -1;
    close(report[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || got <= 0) {
        return 0;
    }
    text[got] = '\0';
    return strtoull(text, nullptr, 10) * 1024;
}

std::string ThisProgram() {
    char self[4096];
    // readlink adds no terminator, so the length bounds the string. On failure the path is empty,
    // the spawn fails and the measurement gives 0.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return std::string(self, length > 0 ? size_t(length) : 0);
}

uint64_t MeasureCommandPeak(const std::vector<std::string>& argv) {
    std::vector<std::string> launcher = {ThisProgram(), LAUNCHER_ARGUMENT};
    launcher.insert(launcher.end(), argv.begin(), argv.end());
    return RunForKib(launcher);
}
