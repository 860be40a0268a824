// The bash completion: a function that bash-completion loads for `pelmora`, with the option
// words and the patterns of the words that take a value made from the table of options.
#include "completions.h"

#include "options.h"

static const char SCRIPT_HEAD[] =
    R"bash(# bash completion for pelmora, made by `pelmora --generate=bash`: its options, folders
# after one that takes a folder, numbers after one that takes jobs, nothing after any
# other that takes a value, and paths everywhere else.

_pelmora() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # Bash splits "--jobs=4" into "--jobs" "=" "4" (and "--jobs=" into "--jobs" "=").
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
    done

    case $prev in
)bash";

static const char FOLDERS[] = R"bash(        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
)bash";

// After the most jobs.
static const char JOBS[] = R"bash(
        most=$(nproc 2>/dev/null) || most=1
        ((most > max)) && most=$max
        # In their order, not as words sorted: 1 2 ... 10, not 1 10 11 ... 2.
        compopt -o nosort 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$most")" -- "$cur")
)bash";

static const char NOTHING[] = R"bash(        COMPREPLY=()
)bash";

// Before the option words.
static const char OTHER_WORDS[] = R"bash(    *)
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "
)bash";

static const char SCRIPT_TAIL[] = R"bash(            " -- "$cur")
        else
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
        ;;
    esac
}
complete -F _pelmora pelmora
)bash";

// The words after which bash must complete a value of these kinds, as a case pattern:
// "-o | --output-dir | -[!-]*o", the last for the option's letter at the end of a group.
static std::string ValuePattern(OptionValue value, OptionValue orValue) {
    std::string pattern;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        if (!option.summary || (option.value != value && option.value != orValue)) {
            continue;
        }
        std::string words = "--" + std::string(option.name);
        if (option.letter) {
            std::string letter(1, option.letter);
            words = "-" + letter + " | " + words + " | -[!-]*" + letter;
        }
        pattern += (pattern.empty() ? "" : " | ") + words;
    }
    return pattern;
}

// The case's branch for the words of `pattern`; none when no option takes such a value.
static std::string ValueBranch(const std::string& pattern, const std::string& body) {
    return pattern.empty() ? "" : "    " + pattern + ")\n" + body + "        ;;\n";
}

// Every form of every option that is not hidden, an option a line.
static std::string OptionWords() {
    std::string words;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        if (!option.summary) {
            continue;
        }
        words += "                ";
        if (option.letter) {
            words += std::string("-") + option.letter + " ";
        }
        words += std::string("--") + option.name + "\n";
    }
    return words;
}

std::string BashCompletion() {
    std::string jobs = "        local most max=" + std::to_string(JOBS_MAX) + JOBS;
    return SCRIPT_HEAD + ValueBranch(ValuePattern(VALUE_FOLDER, VALUE_FOLDER), FOLDERS) +
           ValueBranch(ValuePattern(VALUE_JOBS, VALUE_JOBS), jobs) +
           ValueBranch(ValuePattern(VALUE_SIZE, VALUE_WORD), NOTHING) + OTHER_WORDS +
           OptionWords() + SCRIPT_TAIL;
}
