// Names as the command prints them on standard error: as they are when every character is
// printable in the locale's encoding, otherwise quoted the way `ls --quoting-style=shell-escape`
// quotes them, so that a name never acts on the terminal and one problem stays one line.
#pragma once

#include <string>

// `name` itself when it holds only printable characters of the locale (LC_CTYPE), spaces and
// quote marks included; else one shell word that reads back as `name`: 'a'$'\n''b' for "a\nb".
std::string QuotedName(const std::string& name);
