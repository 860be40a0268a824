// The zsh completion: one call of _arguments with an argument form for each option of the table
// that is not hidden.
#include "completions.h"

#include "options.h"

// `text` inside the single quotes of a form's explanation, between its brackets.
static std::string ZshExplanation(const char* text) {
    std::string quoted;
    for (const char* c = text; *c; c++) {
        if (*c == '\'') {
            quoted += "'\\''";
        } else {
            if (*c == '[' || *c == ']' || *c == '\\') {
                quoted += '\\';
            }
            quoted += *c;
        }
    }
    return quoted;
}

// What follows an option's explanation: its value's message and how to complete it.
static std::string ZshValue(OptionValue value) {
    switch (value) {
    case VALUE_NONE:
        return "";
    case VALUE_FOLDER:
        return ":folder:_directories";
    case VALUE_JOBS:
        return ":replays at once:_pelmora_jobs";
    case VALUE_SIZE:
        return ":size (K, M, G or T after it): ";
    case VALUE_WORD:
        return ":word: ";
    }
    return "";
}

// '(-o --output-dir)'{-o+,--output-dir=}'[write the deck files under DIR]:folder:_directories'
static std::string ZshForm(const CommandOption& option) {
    bool takes = option.value != VALUE_NONE;
    std::string name = std::string("--") + option.name + (takes ? "=" : "");
    std::string form = "'";
    if (option.asks != OPTIONS_RUN) {
        form += "(- *)";
    } else if (option.letter) {
        form += std::string("(-") + option.letter + " --" + option.name + ")";
    }
    if (option.letter) {
        form += std::string("'{-") + option.letter + (takes ? "+" : "") + "," + name + "}'";
    } else {
        form += name;
    }
    return form + "[" + ZshExplanation(option.summary) + "]" + ZshValue(option.value) + "'";
}

// Before the most jobs.
static const char SCRIPT_HEAD[] = R"zsh(#compdef pelmora
# zsh completion for pelmora, made by `pelmora --generate=zsh`: its options, folders after
# one that takes a folder, numbers after one that takes jobs, nothing after any other that
# takes a value, and paths everywhere else.

_pelmora_jobs() {
    local most=${$(nproc 2>/dev/null):-1} max=)zsh";

// After the most jobs, before the options' forms.
static const char JOBS_AND_ARGUMENTS[] = R"zsh(
    ((most > max)) && most=$max
    _wanted jobs expl 'number of replays at once' compadd -- {1..$most}
}

_arguments -s -S \
)zsh";

static const char SCRIPT_TAIL[] = R"zsh(    '*:replay file or folder:_files'
)zsh";

std::string ZshCompletion() {
    std::string script = SCRIPT_HEAD + std::to_string(JOBS_MAX) + JOBS_AND_ARGUMENTS;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        if (COMMAND_OPTIONS[i].summary) {
            script += "    " + ZshForm(COMMAND_OPTIONS[i]) + " \\\n";
        }
    }
    return script + SCRIPT_TAIL;
}
