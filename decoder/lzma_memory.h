// The decoders' own memory: where their probability tables, snapshots and dictionaries come
// from, and how large a table grows with the properties.
#pragma once

#include <stddef.h>

// `size` bytes for a decoder, or null when none can be had.
void* DecoderAlloc(size_t size);

// Returns what DecoderAlloc gave; null is ignored.
void DecoderFree(void* address);

// The bytes of one probability table for the properties `props` (LZMA_UNCOMPRESS_PROPS_SIZE
// bytes); 0 for property bytes no decoder takes.
size_t LzmaTableSize(const unsigned char* props);
