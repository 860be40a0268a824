// The bash completion: a function that bash-completion loads for `pelmora`, its option words
// and the patterns of the words that take a value made from the table of options.
#include "completions.h"

#include "options.h"

// The words after which bash must complete a value of this kind, as a case pattern:
// "-o | --output-dir | -[!-]*o", the last for the option's letter at the end of a group.
static std::string ValuePattern(OptionValue value) {
    std::string pattern;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        if (!option.summary || option.value != value) {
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

// The case's branch for the words of `pattern`, none when no option takes that kind of value.
static std::string ValueBranch(const std::string& pattern, const char* body) {
    return pattern.empty() ? "" : "    " + pattern + ")\n" + body + "        ;;\n";
}

// Every form of every option that is not hidden, on lines of their own.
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
    std::string script =
        "# bash completion for pelmora, made by `pelmora --generate=bash`: its options, folders\n"
        "# after one that takes a folder, numbers after one that takes jobs, nothing after any\n"
        "# other that takes a value, and paths everywhere else.\n"
        "\n"
        "_pelmora() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    # Bash splits \"--jobs=4\" into \"--jobs\" \"=\" \"4\" (and \"--jobs=\" into "
        "\"--jobs\" \"=\").\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=\n"
        "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
        "    fi\n"
        "    local i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
        "            return\n"
        "        fi\n"
        "    done\n"
        "\n"
        "    case $prev in\n";
    script += ValueBranch(ValuePattern(VALUE_FOLDER),
                          "        compopt -o filenames 2>/dev/null\n"
                          "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n");
    script += ValueBranch(ValuePattern(VALUE_JOBS),
                          ("        local most\n"
                           "        most=$(nproc 2>/dev/null) || most=1\n"
                           "        ((most > " +
                           std::to_string(JOBS_MAX) + ")) && most=" + std::to_string(JOBS_MAX) +
                           "\n"
                           "        # In their order, not as words sorted: 1 2 ... 10, not 1 10 "
                           "11 ... 2.\n"
                           "        compopt -o nosort 2>/dev/null\n"
                           "        mapfile -t COMPREPLY < <(compgen -W \"$(seq 1 \"$most\")\" "
                           "-- \"$cur\")\n")
                              .c_str());
    std::string nothing = ValuePattern(VALUE_SIZE);
    std::string words = ValuePattern(VALUE_WORD);
    nothing += nothing.empty() || words.empty() ? words : " | " + words;
    script += ValueBranch(nothing, "        COMPREPLY=()\n");
    script += "    *)\n"
              "        if [[ $cur == -* ]]; then\n"
              "            mapfile -t COMPREPLY < <(compgen -W \"\n" +
              OptionWords() +
              "            \" -- \"$cur\")\n"
              "        else\n"
              "            compopt -o filenames 2>/dev/null\n"
              "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
              "        fi\n"
              "        ;;\n"
              "    esac\n"
              "}\n"
              "complete -F _pelmora pelmora\n";
    return script;
}
