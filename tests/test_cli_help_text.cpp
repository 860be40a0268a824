// --help as the table of options makes it: lines within HELP_WIDTH, and each option that is not
// hidden on a line of its own with its summary in the column of the others.
#include "help_text.h"
#include "options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> HelpLines() {
    std::vector<std::string> lines;
    std::istringstream text(HelpText());
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(HelpText, EveryLineFitsTheWidth) {
    for (const std::string& line : HelpLines()) {
        EXPECT_LE(line.size(), size_t(HELP_WIDTH)) << line;
        EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "spaces at the end: " << line;
    }
}

// Each option has one line that starts with its forms, then its summary and what --help adds,
// broken between words, every part in the one column where all the options' texts start.
TEST(HelpText, ListsEachOptionThatIsNotHiddenInOneColumn) {
    std::vector<std::string> lines = HelpLines();
    std::string text = HelpText();
    size_t column = 0;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        std::string longForm = std::string("--") + option.name;
        SCOPED_TRACE(longForm);
        if (!option.summary) {
            EXPECT_EQ(text.find(longForm), std::string::npos) << "a hidden option is listed";
            continue;
        }
        std::string forms = option.letter ? std::string("  -") + option.letter + ", " : "      ";
        forms += longForm;
        if (const char* valueName = OptionValueName(option.value)) {
            forms += std::string(" ") + valueName;
        }
        size_t first = 0;
        while (first < lines.size() && lines[first] != forms &&
               lines[first].rfind(forms + "  ", 0) != 0) {
            first++;
        }
        ASSERT_LT(first, lines.size()) << "no line starts with " << forms;
        // The option's lines: its own, and those after it that start further right than any
        // option's forms, which start in column 2 or 6.
        std::string joined;
        for (size_t at = first; at < lines.size(); at++) {
            const std::string& line = at == first ? lines[at].substr(forms.size()) : lines[at];
            size_t start = line.find_first_not_of(' ');
            if (at > first && (start == std::string::npos || start <= 6)) {
                break;
            }
            if (start == std::string::npos) {
                continue;
            }
            size_t lineColumn = start + (at == first ? forms.size() : 0);
            column = column ? column : lineColumn;
            EXPECT_EQ(lineColumn, column) << lines[at];
            joined += (joined.empty() ? "" : " ") + line.substr(start);
        }
        std::string expected = option.summary;
        expected += option.helpMore ? std::string(" ") + option.helpMore : "";
        EXPECT_EQ(joined, expected);
    }
}

} // namespace
