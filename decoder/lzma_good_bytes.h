// Unpacking a stream that may be damaged, with the number of bytes that came out good.
#pragma once

#include <stddef.h>

// Decodes `src` (`srcLen` bytes, properties `props`) into `dest`, at most `destLen` bytes, as
// LzmaUncompress does, and gives its result. `*goodLen` is then the number of good bytes at
// the start of `dest`: the bytes produced after a success; after a failure, the most that a
// decoding of the same input still fills, which the count a failed decoding reports may fall
// short of (the SDK's decoder, stopping at corrupt data, reports where its last run began).
int LzmaUncompressGood(unsigned char* dest, size_t destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char* props, size_t* goodLen);

// The good bytes after a decoding into `failedLen` bytes failed, having reported `reported`:
// found by decoding again into sizes that close in on the count, about log2(failedLen) more
// decodings. Each try rewrites the same bytes from the start of `dest`.
size_t CountGoodBytesByBisection(unsigned char* dest, size_t reported, size_t failedLen,
                                 const unsigned char* src, size_t srcLen,
                                 const unsigned char* props);
