// The command line of pelmora: its options and PATHs.
#pragma once

#include "replay_report.h"

#include <stdint.h>

#include <string>
#include <vector>

enum : unsigned {
    JOBS_MAX = 1024,
};

struct Options {
    std::vector<std::string> paths; // in the order given; "-" reads more from standard input
    std::string outputDir;          // empty: deck files go beside their replays
    unsigned jobs = 0;              // 0: as many as the processors this process may use
    uint64_t maxBodySize = DEFAULT_MAX_BODY_SIZE;
    uint64_t maxDeckSize = DEFAULT_MAX_DECK_TEXT_SIZE; // deck text a replay may write in all
    uint64_t memory = 0; // the workers' memory budget; 0: half of what the process may use
    bool noClobber = false;
    bool nulSeparated = false;
    bool quiet = false;
    bool json = false;
    bool dryRun = false;
    bool followLinks = false; // follow symbolic links met in a walk
};

enum OptionsResult {
    OPTIONS_RUN,
    OPTIONS_HELP,
    OPTIONS_VERSION,
    OPTIONS_BAD, // a usage error, described in `*error`
};

OptionsResult ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The full usage for --help, and the short one shown after a usage error.
extern const char HELP_TEXT[];
extern const char SHORT_USAGE[];
