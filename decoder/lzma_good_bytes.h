// Unpacking a stream that may be damaged, with the number of bytes that came out good.
#pragma once

#include <stddef.h>

// Decodes `src` (`srcLen` bytes, properties `props`) into `dest`, at most `destLen` bytes, as
// LzmaUncompress does, and gives its result. `*goodLen` is then the number of good bytes at
// the start of `dest`: the bytes produced after a success; after a failure, the most that a
// decoding of the same input still fills, which the count a failed decoding reports may fall
// short of (the SDK's decoder, stopping at corrupt data, reports where its last run began).
// LZMA_UNCOMPRESS_MEM_ERROR means the decoder got no memory, whatever the data: `*goodLen` is
// then what was produced before, and says nothing of the stream.
int LzmaUncompressGood(unsigned char* dest, size_t destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char* props, size_t* goodLen);

// The most that LzmaUncompressGood takes from DecoderAlloc at once, for the properties `props`
// and an output of `destLen` bytes.
size_t LzmaUncompressGoodMemory(const unsigned char* props, size_t destLen);

// The result and the good bytes of a decoding into `destLen` bytes that gave `result` having
// produced `produced`: after a failure, found by decoding again into sizes that close in on
// the count, from one byte past `produced` (one more decoding when the failed one stopped at
// its last good byte) to about log2(destLen) more, each rewriting the same bytes from the start
// of `dest`. Gives `result`, or LZMA_UNCOMPRESS_MEM_ERROR when a try got no memory, the count
// in `*goodLen` then being what is known so far.
int CountGoodBytesByBisection(int result, unsigned char* dest, size_t produced, size_t destLen,
                              const unsigned char* src, size_t srcLen, const unsigned char* props,
                              size_t* goodLen);
