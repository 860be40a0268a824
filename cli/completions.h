// The command's completions for bash, zsh and fish, each a whole script made from the table
// of options: every option that is not hidden, folders after one that takes a folder, numbers
// of jobs after one that takes them, nothing after any other that takes a value, and paths
// everywhere else.
#pragma once

#include <string>

std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();
