// Running the command as a whole process, as a user's shell would.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The argument that makes a benchmark program a launcher: LAUNCHER_ARGUMENT PROGRAM ARGS...
// The launcher runs PROGRAM and prints its peak resident size in KiB. A child forked from the
// small launcher, not from the benchmark, inherits no large high-water mark of its parent.
inline constexpr char LAUNCHER_ARGUMENT[] = "--launch-and-measure";

int RunLauncher(int argc, char** argv);

// Runs `argv` with its output thrown away; gives 1 when it exited with status 0.
int RunCommand(const std::vector<std::string>& argv);

// Runs `argv`, which prints a number of KiB and exits with status 0; gives that many bytes,
// or 0 when it failed.
uint64_t RunForKib(const std::vector<std::string>& argv);

// The path of this program, for children that are this program in another role.
std::string ThisProgram();

// Runs `argv` through a launcher child of this program; gives its peak resident bytes, or 0
// when it failed.
uint64_t MeasureCommandPeak(const std::vector<std::string>& argv);
