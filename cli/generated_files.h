// The files that `pelmora --generate=KIND` writes, each made from the table of options: the
// build makes the installed manual page and completions with it.
#pragma once

#include <string>

struct GeneratedFile {
    const char* kind;      // the word after --generate
    std::string (*make)(); // the whole file
};

// The file of that kind, or null.
const GeneratedFile* FindGeneratedFile(const char* kind);

// The kinds for a message: "man, bash, zsh or fish".
std::string GeneratedFileKinds();
