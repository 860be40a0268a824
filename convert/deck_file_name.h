// A deck file's name: the whole replay path, then the deck's number and ".ydk".
#pragma once

#include <stdint.h>

enum : uint32_t {
    DECK_SUFFIX_LENGTH = 5,
};

// Writes the suffix of deck `number` (1 for the first record) at `end`, the end of a replay
// path: the number's digit, ".ydk" and a terminator, DECK_SUFFIX_LENGTH + 1 bytes.
void WriteDeckSuffix(char* end, uint32_t number);
