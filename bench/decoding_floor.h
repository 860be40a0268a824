// The least work a conversion can do: read the replay, unpack its body with liblzma alone,
// and write as many bytes to as many deck files, as the conversion's own file writer does.
#pragma once

#include <stdint.h>

// Gives 1 when the body of `bodySize` bytes was unpacked whole and every file written.
int ConvertAtTheFloor(const char* path, uint32_t bodySize, const uint32_t* deckLengths,
                      uint32_t deckCount);
