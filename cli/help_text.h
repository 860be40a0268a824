// The text of `pelmora --help`, made from the table of options.
#pragma once

#include <string>

enum : unsigned {
    HELP_WIDTH = 80, // columns of the longest line
};

std::string HelpText();
