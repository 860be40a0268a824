// Well-formed UTF-8, as the Unicode standard's table of well-formed byte sequences gives it,
// for the text targets to hold the command's own reading against.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// The length (1 to 4) of the well-formed sequence at `text`, of `left` bytes at most, with its
// code point in `*point`; 0 when none starts there.
size_t WellFormedLength(const unsigned char* text, size_t left, uint32_t* point);

// `text` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string WithReplacements(const std::string& text);

// Whether the whole of `text` is well-formed.
bool IsWellFormed(const std::string& text);

// Appends the UTF-8 of `point`, a scalar value.
void AppendUtf8(uint32_t point, std::string* out);
