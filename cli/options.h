// The command line of pelmora: its options and PATHs, and the one table of the options that
// the parser, --help, the manual page and the shell completions are all made from.
#pragma once

#include "replay_report.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

enum : unsigned {
    JOBS_MAX = 1024,
};

struct GeneratedFile;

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
    bool followLinks = false;                // follow symbolic links met in a walk
    const GeneratedFile* generate = nullptr; // what --generate writes
};

// What the command line asks for. Of the options that ask for something else than a run, the
// first of this list wins, wherever it stands: -V -h shows the help.
enum OptionsResult {
    OPTIONS_RUN,
    OPTIONS_HELP,
    OPTIONS_VERSION,
    OPTIONS_GENERATE, // a file made from the table of options, `options->generate`
    OPTIONS_BAD,      // a usage error, described in `*error`
};

// What follows an option: it tells the parser whether to take a value, --help and the manual
// page its name (DIR, N, SIZE, WORD), and the completions what to offer.
enum OptionValue {
    VALUE_NONE,   // nothing: a flag
    VALUE_FOLDER, // a folder; folders are offered
    VALUE_JOBS,   // a number of replays at once, 1 to JOBS_MAX; 1 to the processors are offered
    VALUE_SIZE,   // a number of bytes, with K, M, G or T after it; nothing is offered
    VALUE_WORD,   // one of the words the option's own parser knows; nothing is offered
};

// One option of the command. Each does one or more of: set `flag`, hand its value to `take`,
// ask for something else than a run.
struct CommandOption {
    char letter;      // the short form, -x; '\0' for none
    const char* name; // the long form, without its "--"
    OptionValue value;
    bool Options::*flag; // set to true; null for none
    // Takes the option's value; false, with `*error`, when it is bad. Null for none.
    bool (*take)(const char* value, Options* options, std::string* error);
    OptionsResult asks; // OPTIONS_RUN, or what it asks for instead; the rest of the line is read
    // A line for --help and the completions. Null hides the option: it is not in the help, the
    // page or the completions, and is never taken from an abbreviation.
    const char* summary;
    const char* helpMore; // what --help says after the summary, or null
    const char* manual;   // the manual page's paragraph, in roff, after the option's own line
};

extern const CommandOption COMMAND_OPTIONS[];
extern const size_t COMMAND_OPTION_COUNT;

// DIR, N, SIZE or WORD, for the option's value; null for VALUE_NONE.
const char* OptionValueName(OptionValue value);

OptionsResult ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The short usage shown after a usage error.
extern const char SHORT_USAGE[];
