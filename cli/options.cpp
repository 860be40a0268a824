// Parsing the command line: short options may be grouped (-qn, -j4), long ones take their
// value after '=' or as the next word, options may follow PATHs, and "--" ends them.
#include "options.h"

#include "name_quoting.h"

#include <string.h>

const char SHORT_USAGE[] = "usage: pelmora [OPTION]... PATH...\n"
                           "Try 'pelmora --help' for more information.\n";

const char HELP_TEXT[] =
    "usage: pelmora [OPTION]... PATH...\n"
    "Writes the decks of each replay as deck files: PATH1.ydk, PATH2.ydk, ...\n"
    "A PATH that is a folder is walked; '-' reads more PATHs from standard input.\n"
    "\n"
    "  -o, --output-dir DIR  write the deck files under DIR instead of beside the replays\n"
    "  -n, --no-clobber      keep deck files that exist already\n"
    "  -L, --follow          follow symbolic links met in a folder (a PATH given is always\n"
    "                        followed)\n"
    "  -j, --jobs N          convert N replays at once (default: the usable processors)\n"
    "      --max-body-size SIZE\n"
    "                        a replay whose body is over SIZE is too large (default 256M;\n"
    "                        SIZE in bytes, or with K, M, G or T after it)\n"
    "      --max-deck-size SIZE\n"
    "                        a replay whose deck text is over SIZE in all is too large\n"
    "                        (default 4M)\n"
    "      --memory SIZE     the memory the workers share (default: half of what this\n"
    "                        process may use)\n"
    "  -0, --null            PATHs on standard input end with NUL, not a new line\n"
    "      --json            one JSON object a replay on standard output\n"
    "      --dry-run         write no file\n"
    "  -q, --quiet           no summary and no progress bar\n"
    "  -h, --help            show this help\n"
    "  -V, --version         show the version\n"
    "\n"
    "Long options may be cut short where no other begins the same way.\n"
    "\n"
    "Exit status: 0 when every replay converted, 1 when any failed or was damaged or\n"
    "standard output could not be written, 2 for a usage error, 129, 130 or 143 when\n"
    "stopped by SIGHUP, SIGINT or SIGTERM, 131 when ended at once by SIGQUIT, 141 when\n"
    "the reader of standard output has gone.\n";

static bool ParseJobs(const char* text, unsigned* jobs) {
    unsigned value = 0;
    if (*text == '\0') {
        return false;
    }
    for (const char* digit = text; *digit; digit++) {
        if (*digit < '0' || *digit > '9') {
            return false;
        }
        value = value * 10 + unsigned(*digit - '0');
        if (value > JOBS_MAX) {
            return false;
        }
    }
    *jobs = value;
    return value >= 1;
}

// A number of bytes, with K, M, G or T after it for KiB, MiB, GiB or TiB.
static bool ParseSize(const char* text, uint64_t* size) {
    uint64_t value = 0;
    const char* digit = text;
    for (; *digit >= '0' && *digit <= '9'; digit++) {
        uint64_t next = uint64_t(*digit - '0');
        if (value > (UINT64_MAX - next) / 10) {
            return false;
        }
        value = value * 10 + next;
    }
    if (digit == text) {
        return false;
    }
    const char* const UNITS = "KMGT";
    const char* unit = *digit ? strchr(UNITS, *digit & ~0x20) : nullptr;
    if (*digit && (!unit || digit[1] != '\0')) {
        return false;
    }
    unsigned shift = unit ? 10 * unsigned(unit - UNITS + 1) : 0;
    if (value > UINT64_MAX >> shift) {
        return false;
    }
    *size = value << shift;
    return true;
}

// A word of the command line in a message: in quote marks, or quoted for the shell, as names
// are, when it holds what would act on a terminal.
static std::string QuotedWord(const std::string& word) {
    std::string quoted = QuotedName(word);
    return quoted == word ? "'" + word + "'" : quoted;
}

// One option that takes a value: sets it and gives false with `*error` on a bad one.
static bool TakeValue(char letter, const char* value, Options* options, std::string* error) {
    if (letter == 'B' || letter == 'T') {
        bool body = letter == 'B';
        if (!ParseSize(value, body ? &options->maxBodySize : &options->maxDeckSize)) {
            *error = std::string("the ") + (body ? "body" : "deck") +
                     " size limit must be a number of bytes, with K, M, G or T after it, not " +
                     QuotedWord(value);
            return false;
        }
        return true;
    }
    if (letter == 'M') {
        if (!ParseSize(value, &options->memory) || options->memory == 0) {
            *error = std::string("the memory budget must be a number of bytes above 0, with K, M, "
                                 "G or T after it, not ") +
                     QuotedWord(value);
            return false;
        }
        return true;
    }
    if (letter == 'o') {
        if (*value == '\0') {
            *error = "the output folder is empty";
            return false;
        }
        options->outputDir = value;
        return true;
    }
    if (!ParseJobs(value, &options->jobs)) {
        *error = std::string("the number of jobs must be from 1 to ") + std::to_string(JOBS_MAX) +
                 ", not " + QuotedWord(value);
        return false;
    }
    return true;
}

// Sets the flag that `letter` names; false when it names none.
static bool SetFlag(char letter, Options* options) {
    switch (letter) {
    case 'n':
        options->noClobber = true;
        return true;
    case '0':
        options->nulSeparated = true;
        return true;
    case 'q':
        options->quiet = true;
        return true;
    case 'L':
        options->followLinks = true;
        return true;
    default:
        return false;
    }
}

struct LongOption {
    const char* name;
    char letter; // the short option it stands for; the flags without one have their own
};

static const LongOption LONG_OPTIONS[] = {
    {"output-dir", 'o'},    {"jobs", 'j'},          {"no-clobber", 'n'}, {"null", '0'},
    {"quiet", 'q'},         {"json", 'J'},          {"dry-run", 'D'},    {"help", 'h'},
    {"version", 'V'},       {"max-body-size", 'B'}, {"memory", 'M'},     {"follow", 'L'},
    {"max-deck-size", 'T'},
};

// The option `name` names whole, or is the start of alone, as GNU getopt takes it; null with
// `*error` when it names none or is the start of more than one.
static const LongOption* FindLongOption(const char* word, const char* name, size_t length,
                                        std::string* error) {
    const LongOption* found = nullptr;
    unsigned starts = 0;
    std::string candidates;
    for (const LongOption& option : LONG_OPTIONS) {
        if (strncmp(option.name, name, length) != 0) {
            continue;
        }
        if (strlen(option.name) == length) {
            return &option;
        }
        candidates += std::string(starts++ ? ", " : "") + "'--" + option.name + "'";
        found = &option;
    }
    if (starts == 1) {
        return found;
    }
    *error = starts ? "option " + QuotedWord(word) + " is ambiguous: " + candidates
                    : "unknown option " + QuotedWord(word);
    return nullptr;
}

static bool TakesValue(char letter) {
    return letter == 'o' || letter == 'j' || letter == 'B' || letter == 'T' || letter == 'M';
}

static bool ShortTakesValue(char letter) {
    return letter == 'o' || letter == 'j';
}

OptionsResult ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    bool helpAsked = false;
    bool versionAsked = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (optionsEnded || word[0] != '-' || word[1] == '\0') {
            options->paths.push_back(word);
            continue;
        }
        if (strcmp(word, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (word[1] == '-') {
            const char* name = word + 2;
            const char* equals = strchr(name, '=');
            size_t length = equals ? size_t(equals - name) : strlen(name);
            const LongOption* option = FindLongOption(word, name, length, error);
            if (!option) {
                return OPTIONS_BAD;
            }
            if (!TakesValue(option->letter) && equals) {
                *error = std::string("'--") + option->name + "' takes no value";
                return OPTIONS_BAD;
            }
            if (TakesValue(option->letter)) {
                const char* value = equals ? equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
                if (!value) {
                    *error = std::string("'--") + option->name + "' needs a value";
                    return OPTIONS_BAD;
                }
                if (!TakeValue(option->letter, value, options, error)) {
                    return OPTIONS_BAD;
                }
            } else if (option->letter == 'J') {
                options->json = true;
            } else if (option->letter == 'D') {
                options->dryRun = true;
            } else if (option->letter == 'h') {
                helpAsked = true;
            } else if (option->letter == 'V') {
                versionAsked = true;
            } else {
                SetFlag(option->letter, options);
            }
            continue;
        }
        for (const char* letter = word + 1; *letter; letter++) {
            if (ShortTakesValue(*letter)) {
                const char* value = letter[1] ? letter + 1 : i + 1 < argc ? argv[++i] : nullptr;
                if (!value) {
                    *error = std::string("'-") + *letter + "' needs a value";
                    return OPTIONS_BAD;
                }
                if (!TakeValue(*letter, value, options, error)) {
                    return OPTIONS_BAD;
                }
                break;
            }
            if (*letter == 'h') {
                helpAsked = true;
            } else if (*letter == 'V') {
                versionAsked = true;
            } else if (!SetFlag(*letter, options)) {
                *error = "unknown option " + QuotedWord(std::string("-") + *letter);
                return OPTIONS_BAD;
            }
        }
    }
    if (helpAsked) {
        return OPTIONS_HELP;
    }
    if (versionAsked) {
        return OPTIONS_VERSION;
    }
    if (options->paths.empty()) {
        *error = "no PATH given";
        return OPTIONS_BAD;
    }
    return OPTIONS_RUN;
}
