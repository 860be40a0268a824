// The deck file's text: a "#created by" line, then "#main" and "#extra" with one
// decimal card code a line, every line ending in CR LF.
#pragma once

#include "replay_format.h"

#include <stdint.h>

enum : uint32_t {
    DECK_TEXT_SIZE = 1280,
    CARD_CODE_DIGITS_MAX = 10,
};

// Writes `code` in decimal and a zero after it at `destination`, which has room for
// CARD_CODE_DIGITS_MAX + 1 bytes. Gives the number of digits.
int FormatCardCode(uint32_t code, char* destination);

// The bytes of the deck text of `record`, without its terminating zero.
uint64_t DeckTextLength(const DeckRecord* record);

// Gives the zero-terminated deck text of `record` in a TaskAlloc buffer of DECK_TEXT_SIZE
// bytes, or of the text's own length and terminator when that is more; null when no buffer
// can be had or the text would need more than 4 GiB.
char* BuildDeckText(const DeckRecord* record);
