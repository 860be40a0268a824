// --help: the usage, a line or more for each option of the table that is not hidden, and the
// exit statuses, in lines of at most HELP_WIDTH columns.
#include "help_text.h"

#include "options.h"

// Where an option's summary starts, after "  -o, --output-dir DIR  ".
static const size_t SUMMARY_COLUMN = 24;

static const char HELP_HEAD[] =
    "usage: pelmora [OPTION]... PATH...\n"
    "Writes the decks of each replay as deck files: PATH1.ydk, PATH2.ydk, ...\n"
    "A PATH that is a folder is walked; '-' reads more PATHs from standard input.\n"
    "\n";

static const char HELP_TAIL[] =
    "\n"
    "Long options may be cut short where no other begins the same way.\n"
    "\n"
    "Exit status: 0 when every replay converted, 1 when any failed or was damaged or\n"
    "standard output could not be written, 2 for a usage error, 129, 130 or 143 when\n"
    "stopped by SIGHUP, SIGINT or SIGTERM, 131 when ended at once by SIGQUIT, 141\n"
    "when the reader of standard output has gone.\n";

// "  -o, --output-dir DIR", or "      --memory SIZE" for an option with no short form.
static std::string OptionForms(const CommandOption& option) {
    std::string forms = option.letter ? std::string("  -") + option.letter + ", " : "      ";
    forms += std::string("--") + option.name;
    if (const char* valueName = OptionValueName(option.value)) {
        forms += std::string(" ") + valueName;
    }
    return forms;
}

// The option's lines: its forms, then its text from SUMMARY_COLUMN on, broken between words;
// forms too wide for that column have the text on the lines below.
static std::string OptionLines(const CommandOption& option) {
    std::string lines = OptionForms(option);
    size_t lineStart = 0;
    if (lines.size() + 2 > SUMMARY_COLUMN) {
        lines += "\n";
        lineStart = lines.size();
    }
    lines.append(lineStart + SUMMARY_COLUMN - lines.size(), ' ');
    std::string text = option.summary;
    if (option.helpMore) {
        text += std::string(" ") + option.helpMore;
    }
    bool lineHasWord = false;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        end = end == std::string::npos ? text.size() : end;
        size_t wordLength = end - at;
        if (lineHasWord && lines.size() - lineStart + 1 + wordLength > HELP_WIDTH) {
            lines += "\n";
            lineStart = lines.size();
            lines.append(SUMMARY_COLUMN, ' ');
            lineHasWord = false;
        }
        if (lineHasWord) {
            lines += ' ';
        }
        lines.append(text, at, wordLength);
        lineHasWord = true;
        at = end + 1;
    }
    return lines + "\n";
}

std::string HelpText() {
    std::string text = HELP_HEAD;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        if (COMMAND_OPTIONS[i].summary) {
            text += OptionLines(COMMAND_OPTIONS[i]);
        }
    }
    return text + HELP_TAIL;
}
