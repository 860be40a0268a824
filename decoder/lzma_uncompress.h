// The raw LZMA decoder behind the replay body, with the signature of the LZMA SDK's
// LzmaLib so that either of our implementations, or the SDK's own LZMA.dll, serves.
#pragma once

#include <stddef.h>

#if defined(_WIN32)
#define LZMA_UNCOMPRESS_CALL __stdcall
#else
#define LZMA_UNCOMPRESS_CALL
#endif

enum {
    LZMA_UNCOMPRESS_OK = 0,          // output full, or the end marker came first
    LZMA_UNCOMPRESS_DATA_ERROR = 1,  // corrupt data
    LZMA_UNCOMPRESS_MEM_ERROR = 2,   // memory ran short
    LZMA_UNCOMPRESS_UNSUPPORTED = 4, // invalid property bytes
    LZMA_UNCOMPRESS_INPUT_EOF = 6,   // the input ran out before either way of success

    LZMA_UNCOMPRESS_PROPS_SIZE = 5, // the lc/lp/pb byte and the dictionary size
};

// Decodes the raw LZMA data `src` (`*srcLen` bytes, properties `props`) into `dest`, at most
// `*destLen` bytes. On return `*destLen` holds the bytes produced and `*srcLen` the bytes
// consumed. Gives LZMA_UNCOMPRESS_OK or one of the errors above.
extern "C" int LZMA_UNCOMPRESS_CALL LzmaUncompress(unsigned char* dest, size_t* destLen,
                                                   const unsigned char* src, size_t* srcLen,
                                                   const unsigned char* props, size_t propsSize);
