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

std::string FishCompletion() {
    std::string script =
        "# fish completion for pelmora, made by `pelmora --generate=fish`: its options, folders\n"
        "# after one that takes a folder, numbers after one that takes jobs, nothing after any\n"
        "# other that takes a value, and paths everywhere else.\n"
        "\n"
        "function __pelmora_folders\n"
        "    # Fish puts the option back before what this gives for \"--output-dir=DIR\" and "
        "\"-oDIR\".\n"
        "    __fish_complete_directories (commandline -ct | string replace -r -- '^(" +
        FolderPrefixes() +
        ")' '')\n"
        "end\n"
        "\n"
        "function __pelmora_jobs\n"
        "    set -l most (nproc 2>/dev/null; or echo 1)\n"
        "    test $most -gt " +
        std::to_string(JOBS_MAX) + "; and set most " + std::to_string(JOBS_MAX) +
        "\n"
        "    seq 1 $most\n"
        "end\n"
        "\n";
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
