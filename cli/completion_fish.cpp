// The fish completion: a `complete` line for each option of the table that is not hidden.
#include "completions.h"

#include "options.h"

// `text` in fish's single quotes.
static std::string FishQuoted(const char* text) {
    std::string quoted = "'";
    for (const char* c = text; *c; c++) {
        if (*c == '\'' || *c == '\\') {
            quoted += '\\';
        }
        quoted += *c;
    }
    return quoted + "'";
}

// "--output-dir=|-o": what starts the word that holds a folder value with the option before it.
static std::string FolderPrefixes() {
    std::string prefixes;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        if (!option.summary || option.value != VALUE_FOLDER) {
            continue;
        }
        prefixes += (prefixes.empty() ? "--" : "|--") + std::string(option.name) + "=";
        if (option.letter) {
            prefixes += std::string("|-") + option.letter;
        }
    }
    return prefixes;
}

// What follows the option's forms: -x when it takes a value, and the values to offer.
static std::string FishValue(OptionValue value) {
    switch (value) {
    case VALUE_NONE:
        return "";
    case VALUE_FOLDER:
        return " -x -a '(__pelmora_folders)'";
    case VALUE_JOBS:
        return " -x -a '(__pelmora_jobs)'";
    case VALUE_SIZE:
    case VALUE_WORD:
        return " -x";
    }
    return "";
}

// Before the prefixes of a word that holds a folder after its option.
static const char SCRIPT_HEAD[] =
    R"fish(# fish completion for pelmora, made by `pelmora --generate=fish`: its options, folders
# after one that takes a folder, numbers after one that takes jobs, nothing after any
# other that takes a value, and paths everywhere else.

function __pelmora_folders
    # Fish puts the option back before what this gives for "--output-dir=DIR" and "-oDIR".
    __fish_complete_directories (commandline -ct | string replace -r -- '^()fish";

// Before the most jobs.
static const char FOLDERS_AND_JOBS[] = R"fish()' '')
end

function __pelmora_jobs
    set -l most (nproc 2>/dev/null; or echo 1)
    set -l max )fish";

// Before the options' lines.
static const char JOBS_TAIL[] = R"fish(
    test $most -gt $max; and set most $max
    seq 1 $most
end

)fish";

std::string FishCompletion() {
    std::string script =
        SCRIPT_HEAD + FolderPrefixes() + FOLDERS_AND_JOBS + std::to_string(JOBS_MAX) + JOBS_TAIL;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        if (!option.summary) {
            continue;
        }
        script += "complete -c pelmora";
        if (option.letter) {
            script += std::string(" -s ") + option.letter;
        }
        script += std::string(" -l ") + option.name + FishValue(option.value) + " -d " +
                  FishQuoted(option.summary) + "\n";
    }
    return script;
}
