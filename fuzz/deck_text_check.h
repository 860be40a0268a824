// What a deck file's text must be: the fixed lines, decimal codes, CR LF after every line.
#pragma once

#include "replay_format.h"

#include <stddef.h>

// Gives 1 when the `length` bytes at `text` are a well-formed deck text: "#created by" line,
// "#main", decimal card codes, "#extra", decimal card codes, CR LF after every line, nothing
// else.
int IsDeckText(const char* text, size_t length);

// Gives 1 when the text is well-formed and holds exactly the codes of `record`, in its order;
// otherwise says on standard error what differs and gives 0.
int IsDeckTextOf(const char* text, size_t length, const DeckRecord* record);
