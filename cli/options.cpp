// The table of the command's options, and the parser over it: short options may be grouped
// (-qn, -j4), long ones take their value after '=' or as the next word, options may follow
// PATHs, and "--" ends them. --help, the manual page and the completions are made from the
// same table (help_text.cpp, manual_page.cpp, completion_*.cpp): an option is added here alone.
#include "options.h"

#include "generated_files.h"
#include "name_quoting.h"

#include <string.h>

// Turns the command line into an Options by looking each option up in COMMAND_OPTIONS, whose rows
// say which flag to set, which Take function reads the value and what else may be asked for.
// ParseOptions walks argv once; FindLongOption and FindShortOption find the row, and UseOption
// applies it. A later use of an option replaces the value an earlier one stored. The first failure
// ends the walk with OPTIONS_BAD and a message in `*error`, and what was stored before it stays.
const char SHORT_USAGE[] = "usage: pelmora [OPTION]... PATH...\n"
                           "Try 'pelmora --help' for more information.\n";

// Takes decimal digits alone; leading zeros pass, so 0004 gives 4. A 0 is stored and still refused
// by the last line, so the caller must go by the result, not by `*jobs`.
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
        // Checked at each digit, so `value` is at most 1024 before it is multiplied and cannot
        // overflow, however long the word: 99999 stops at its fourth digit, with 9999.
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
        // Tested before multiplying, since uint64_t would wrap silently. The largest value is
        // 18446744073709551615: after 1844674407370955161 a digit 5 still fits, while a 6 lowers
        // the bound to 1844674407370955160 and is refused.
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
    // At most one character may follow the digits: 10M passes and 10MB does not.
    if (*digit && (!unit || digit[1] != '\0')) {
        return false;
    }
    // The place in UNITS gives the power of 1024: K shifts by 10, M by 20, so 256M becomes 256 <<
    // 20, or 268435456.
    unsigned shift = unit ? 10 * unsigned(unit - UNITS + 1) : 0;
    // Refuses a number whose top bits the shift would push out. With T the shift is 40 and the
    // bound 16777215, so 16777216T, 2 to the 64th, fails.
    if (value > UINT64_MAX >> shift) {
        return false;
    }
    *size = value << shift;
    return true;
}

// A word of the command line in a message: in quote marks, or quoted for the shell, as names
// are, when it holds what would act on a terminal.
static std::string QuotedWord(const std::string& word) {
    // QuotedName gives back the same string when nothing in it needs quoting, so equality tells
    // which words still lack quote marks.
    std::string quoted = QuotedName(word);
    return quoted == word ? "'" + word + "'" : quoted;
}

// An empty folder is refused because an empty `outputDir` means beside the replays: -o "" would
// otherwise pass for no -o at all.
static bool TakeOutputDir(const char* value, Options* options, std::string* error) {
    if (*value == '\0') {
        *error = "the output folder is empty";
        return false;
    }
    options->outputDir = value;
    return true;
}

// A 0 must not get through as a choice, since `jobs` at 0 stands for the default.
static bool TakeJobs(const char* value, Options* options, std::string* error) {
    if (!ParseJobs(value, &options->jobs)) {
        *error = std::string("the number of jobs must be from 1 to ") + std::to_string(JOBS_MAX) +
                 ", not " + QuotedWord(value);
        return false;
    }
    return true;
}

static bool TakeSizeLimit(const char* what, const char* value, uint64_t* size, std::string* error) {
    if (!ParseSize(value, size)) {
        *error = std::string("the ") + what +
                 " size limit must be a number of bytes, with K, M, G or T after it, not " +
                 QuotedWord(value);
        return false;
    }
    return true;
}

static bool TakeMaxBodySize(const char* value, Options* options, std::string* error) {
    return TakeSizeLimit("body", value, &options->maxBodySize, error);
}

static bool TakeMaxDeckSize(const char* value, Options* options, std::string* error) {
    return TakeSizeLimit("deck", value, &options->maxDeckSize, error);
}

// Zero is kept out, in any unit (0K too), because `memory` at 0 stands for the default budget. The
// two size limits do accept 0.
static bool TakeMemory(const char* value, Options* options, std::string* error) {
    if (!ParseSize(value, &options->memory) || options->memory == 0) {
        *error = std::string("the memory budget must be a number of bytes above 0, with K, M, G "
                             "or T after it, not ") +
                 QuotedWord(value);
        return false;
    }
    return true;
}

static bool TakeGenerate(const char* value, Options* options, std::string* error) {
    options->generate = FindGeneratedFile(value);
    if (!options->generate) {
        *error =
            "the file to generate must be " + GeneratedFileKinds() + ", not " + QuotedWord(value);
        return false;
    }
    return true;
}

// In the order of --help and of the manual page; ambiguous abbreviations list their options in
// this order too.
const CommandOption COMMAND_OPTIONS[] = {
    {'o', "output-dir", VALUE_FOLDER, nullptr, TakeOutputDir, OPTIONS_RUN,
     "write the deck files under DIR", "instead of beside the replays",
     R"roff(Write the deck files under
.I DIR
instead of beside the replays, making it and its sub-folders when missing.
For replays found under a folder
.IR PATH ,
their sub-folders relative to that folder are kept under
.IR DIR .
A replay given by name (an argument, or a line of
.BR \- )
keeps its whole path under
.IR DIR ,
as
.B cp \-\-parents
and
.B tar
keep it: an absolute path loses its leading
.BR / ,
and
.B .
components and repeated slashes are left out.
A path with a
.B ..
component is refused (it cannot be written under the output folder), so that no deck file is
ever written outside
.IR DIR .)roff"},
    {'n', "no-clobber", VALUE_NONE, &Options::noClobber, nullptr, OPTIONS_RUN,
     "keep deck files that exist already", nullptr,
     R"roff(Keep a deck file that exists already, a regular file or a symbolic link to one; a replay all
of whose deck files are kept is counted as skipped.
Anything else in the way (a folder, a FIFO, a socket, a device, a link that leads nowhere)
is a deck file that cannot be written, as without
.BR \-n .
Without it, an existing deck file is replaced.
A new deck file takes its name by a hard link, which never replaces one; on a file system
without hard links (FAT, exFAT) by a rename that keeps a taken name
.RB ( renameat2
with
.BR RENAME_NOREPLACE ),
and where there is none, by an exclusive create and a copy, which a crash in the middle may
leave part written.)roff"},
    {'L', "follow", VALUE_NONE, &Options::followLinks, nullptr, OPTIONS_RUN,
     "follow symbolic links met in a folder", "(a PATH given is always followed)",
     R"roff(Follow symbolic links met in a walk, to files and to folders; a link to a folder the walk
is already in is a folder that cannot be read (a loop).)roff"},
    {'j', "jobs", VALUE_JOBS, nullptr, TakeJobs, OPTIONS_RUN, "convert N replays at once",
     "(default: the usable processors)",
     R"roff(Convert
.I N
replays at once, from 1 to 1024.
The default is the number of processors this process may use, within its affinity mask and
its cgroup's CPU quota.
The deck files are the same for every
.IR N .)roff"},
    {'\0', "max-body-size", VALUE_SIZE, nullptr, TakeMaxBodySize, OPTIONS_RUN,
     "a replay whose body is over SIZE is too large",
     "(default 256M; SIZE in bytes, or with K, M, G or T after it)",
     R"roff(Call a replay too large whose header declares a body of more than
.I SIZE
bytes, whatever its stream holds, without reserving the body.
Only its first 64 KiB are unpacked, to tell it from a file that is no replay at all: a stream
that fails within them is read from them (not a replay, or damaged with the decks before the
damage written).
.I SIZE
is a number of bytes, or of KiB, MiB, GiB or TiB with
.BR K ,
.BR M ,
.B G
or
.B T
after it; the default is
.BR 256M ,
the page's file cap, so that a replay the page reads the command reads too.)roff"},
    {'\0', "max-deck-size", VALUE_SIZE, nullptr, TakeMaxDeckSize, OPTIONS_RUN,
     "a replay whose deck text is over SIZE in all is too large", "(default 4M)",
     R"roff(Call a replay too large whose deck texts would take more than
.I SIZE
bytes in all, and write none of its deck files.
Its JSON line then holds no codes, so it is no longer than that either.
.I SIZE
is as above; the default is
.BR 4M ,
as in the page and the JavaScript package,
far above any real deck (under 2 KB) and far below a disk: a replay of a few kilobytes can
hold a body of zeros that would give hundreds of megabytes of deck text.)roff"},
    {'\0', "memory", VALUE_SIZE, nullptr, TakeMemory, OPTIONS_RUN, "the memory the workers share",
     "(default: half of what this process may use)",
     R"roff(The memory the workers share, as
.I SIZE
above.
Before a replay takes any memory, its worst case is reserved: the file and 32 bytes, the body
it declares (64 KiB when that is over
.BR \-\-max\-body\-size ),
the decoder's probability table and its copy (from 5 KB each up to 6.3 MB, as the header's
literal context and position bits ask: 16 KB each at the usual lc = 3, lp = 0, 6.3 MB at
lc + lp = 12),
3 bytes of deck text for each byte of the body and 1280 bytes for each of four decks, and with
.B \-\-json
the codes and their text again.
A replay waits while the rest of the budget is taken, and one whose worst case is more than
the whole budget is too large.
The replays done and waiting for their turn keep what they hold in it, as do those found and
not yet reported (at most half of it), so a slow replay holds back no other worker; and the
claims on deck file names keep about 32 bytes and the replay's path each, for the run.
So the run's peak memory follows the budget, not
.IR N .
The default is half of what this process may use, in whole MiB: the least of the memory
available
.RB ( MemAvailable ),
the address space limit
.RB ( "ulimit \-v" ),
and what the memory cgroup of the process and every group above it leave
(cgroup v2
.B memory.max
less
.BR memory.current ,
cgroup v1
.B memory.limit_in_bytes
less
.BR memory.usage_in_bytes ).)roff"},
    {'0', "null", VALUE_NONE, &Options::nulSeparated, nullptr, OPTIONS_RUN,
     "PATHs on standard input end with NUL, not a new line", nullptr,
     R"roff(Paths read from standard input end with a NUL byte rather than a new line, as
.B find \-print0
writes them.)roff"},
    {'\0', "json", VALUE_NONE, &Options::json, nullptr, OPTIONS_RUN,
     "one JSON object a replay on standard output", nullptr,
     R"roff(Write one JSON object a replay on standard output; see
.BR "JSON REPORT" .)roff"},
    {'\0', "dry-run", VALUE_NONE, &Options::dryRun, nullptr, OPTIONS_RUN, "write no file", nullptr,
     R"roff(Write no file and make no folder; the report says what would be written.)roff"},
    {'q', "quiet", VALUE_NONE, &Options::quiet, nullptr, OPTIONS_RUN,
     "no summary and no progress bar", nullptr,
     R"roff(Print no summary and no progress bar.
Problems are still reported.)roff"},
    {'h', "help", VALUE_NONE, nullptr, nullptr, OPTIONS_HELP, "show this help", nullptr,
     R"roff(Print the usage to standard output and exit.)roff"},
    {'V', "version", VALUE_NONE, nullptr, nullptr, OPTIONS_VERSION, "show the version", nullptr,
     R"roff(Print the version to standard output and exit:
.B pelmora
and the four numbers of the Windows program's version block, as
.BR "pelmora 1.2.3.4" .)roff"},
    // Writes the manual page or a completion to standard output, for the build and packagers.
    {'\0', "generate", VALUE_WORD, nullptr, TakeGenerate, OPTIONS_GENERATE, nullptr, nullptr,
     nullptr},
};

// The header declares the table without a size, so sizeof works only here, below the rows; other
// files need this count.
const size_t COMMAND_OPTION_COUNT = sizeof COMMAND_OPTIONS / sizeof COMMAND_OPTIONS[0];

// The switch names every OptionValue and has no default, so a compiler that checks enum switches
// can point at one added without a name.
const char* OptionValueName(OptionValue value) {
    switch (value) {
    case VALUE_NONE:
        return nullptr;
    case VALUE_FOLDER:
        return "DIR";
    case VALUE_JOBS:
        return "N";
    case VALUE_SIZE:
        return "SIZE";
    case VALUE_WORD:
        return "WORD";
    }
    return nullptr;
}

// The option `name` names whole, or is the start of alone, as GNU getopt takes it; null with
// `*error` when it names none or is the start of more than one. A hidden option is named whole.
static const CommandOption* FindLongOption(const char* word, const char* name, size_t length,
                                           std::string* error) {
    const CommandOption* found = nullptr;
    unsigned starts = 0;
    std::string candidates;
    for (const CommandOption& option : COMMAND_OPTIONS) {
        // Compares only the typed name, which does not end in NUL when a value follows: for
        // --jobs=4, `name` is jobs=4 and `length` is 4. An empty name, as in --=4, matches every
        // row and ends as ambiguous.
        if (strncmp(option.name, name, length) != 0) {
            continue;
        }
        // An equal start and an equal length make a whole name, which wins at once, even over
        // candidates counted in earlier rows.
        if (strlen(option.name) == length) {
            return &option;
        }
        // Stands after the test for a whole name, so --generate is found while --gen is an unknown
        // option.
        if (!option.summary) {
            continue;
        }
        // `starts++` is 0 for the first candidate, which so gets no comma. For --max, two rows
        // match and `starts` ends at 2.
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

static const CommandOption* FindShortOption(char letter) {
    for (const CommandOption& option : COMMAND_OPTIONS) {
        // Rows without a short form hold '\0', which must not match as a letter.
        if (option.letter != '\0' && option.letter == letter) {
            return &option;
        }
    }
    return nullptr;
}

// Does what `option` does, with `value` (null for a flag); false with `*error` on a bad value.
static bool UseOption(const CommandOption& option, const char* value, Options* options,
                      OptionsResult* asked, std::string* error) {
    if (option.flag) {
        options->*option.flag = true;
    }
    // The Take functions read `value` without testing for null. Each row with a `take` must
    // therefore have a value kind other than VALUE_NONE, for which ParseOptions finds a value or
    // fails first.
    if (option.take && !option.take(value, options, error)) {
        return false;
    }
    // The lower enumerator wins, but OPTIONS_RUN, the lowest, means nothing asked yet and is
    // tested by itself. For -V -h, `asked` goes from 2 to 1, the help; for -h -V, 2 < 1 is false
    // and the help stays.
    if (option.asks != OPTIONS_RUN && (*asked == OPTIONS_RUN || option.asks < *asked)) {
        *asked = option.asks;
    }
    return true;
}

// Starts after the program's name in argv[0]. `i` moves on once more when an option takes the next
// word as its value, so that word is not read again as an option or a PATH. A bad option after
// --help still gives a usage error, since the walk goes on to the end.
OptionsResult ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    OptionsResult asked = OPTIONS_RUN;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        // A lone - is a PATH, as is an empty word; after -- every word is, a second -- included.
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
            const CommandOption* option = FindLongOption(word, name, length, error);
            if (!option) {
                return OPTIONS_BAD;
            }
            const char* value = nullptr;
            if (option->value == VALUE_NONE && equals) {
                *error = std::string("'--") + option->name + "' takes no value";
                return OPTIONS_BAD;
            }
            if (option->value != VALUE_NONE) {
                // An '=' with nothing after it gives an empty value, not a missing one, and the
                // Take function judges it. The next word is taken whatever it looks like: in
                // --jobs -q, TakeJobs gets -q and refuses it.
                value = equals ? equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
                if (!value) {
                    *error = std::string("'--") + option->name + "' needs a value";
                    return OPTIONS_BAD;
                }
            }
            if (!UseOption(*option, value, options, &asked, error)) {
                return OPTIONS_BAD;
            }
            continue;
        }
        // Goes through a group letter by letter: -qnj4 sets two flags, then hands 4 to TakeJobs.
        // Letters before an unknown one have been applied by the time it fails.
        for (const char* letter = word + 1; *letter; letter++) {
            const CommandOption* option = FindShortOption(*letter);
            if (!option) {
                *error = "unknown option " + QuotedWord(std::string("-") + *letter);
                return OPTIONS_BAD;
            }
            const char* value = nullptr;
            if (option->value != VALUE_NONE) {
                // The rest of the word is the value if there is any, else the next word is. An '='
                // is not skipped here: -j=4 hands over =4, which ParseJobs refuses.
                value = letter[1] ? letter + 1 : i + 1 < argc ? argv[++i] : nullptr;
                if (!value) {
                    *error = std::string("'-") + *letter + "' needs a value";
                    return OPTIONS_BAD;
                }
            }
            if (!UseOption(*option, value, options, &asked, error)) {
                return OPTIONS_BAD;
            }
            // The value used up the rest of the word; going on would read the 4 of -j4 as an
            // option.
            if (value) {
                break;
            }
        }
    }
    // Comes before the test for PATHs, so that --help needs none.
    if (asked != OPTIONS_RUN) {
        return asked;
    }
    // A - counts as a PATH, so names are read from standard input only when asked for, not when
    // the command line is empty.
    if (options->paths.empty()) {
        *error = "no PATH given";
        return OPTIONS_BAD;
    }
    return OPTIONS_RUN;
}
