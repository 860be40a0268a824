// What a user would check in a replay's folder after a conversion, and in each deck text.
#pragma once

#include "replay_format.h"

#include <stddef.h>

// Gives 1 when the folder holds the replay `replayName` and, beside it, only well-formed
// deck files named after it with "1.ydk" onwards, numbered without a gap, at most four;
// otherwise says on standard error what is wrong and gives 0.
int CheckDeckFolder(const char* folder, const char* replayName);

// Removes every entry of the folder but the replay.
void ClearDeckFolder(const char* folder, const char* replayName);

// Gives 1 when the `length` bytes at `text` are a well-formed deck text: "#created by" line,
// "#main", decimal card codes, "#extra", decimal card codes, CR LF after every line, nothing
// else.
int IsDeckText(const char* text, size_t length);

// Gives 1 when the text is well-formed and holds exactly the codes of `record`, in its order;
// otherwise says on standard error what differs and gives 0.
int IsDeckTextOf(const char* text, size_t length, const DeckRecord* record);
