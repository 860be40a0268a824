// The good bytes where only LzmaUncompress can be had (LZMA.dll, liblzma): one decoding, and
// after a failure the bisection.
#include "lzma_good_bytes.h"

#include "lzma_memory.h"
#include "lzma_uncompress.h"

enum : size_t {
    // liblzma's state holds the tables of every context it takes, about 32 KiB whatever lc
    // and lp; its dictionary is no larger than the output (lzma_uncompress_liblzma.cpp), but
    // at least its minimum, with a little of its own around it.
    LIBLZMA_STATE_BOUND = 40 * 1024,
    DICTIONARY_MIN = 4096,
    DICTIONARY_SLACK = 4096,
};

int LzmaUncompressGood(unsigned char* dest, size_t destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char* props, size_t* goodLen) {
    size_t produced = destLen;
    size_t consumed = srcLen;
    int result = LzmaUncompress(dest, &produced, src, &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE);
    return CountGoodBytesByBisection(result, dest, produced, destLen, src, srcLen, props, goodLen);
}

// One decoding at a time: one table, as the SDK's LzmaLib takes, or liblzma's state and its
// dictionary.
size_t LzmaUncompressGoodMemory(const unsigned char* props, size_t destLen) {
    size_t table = LzmaTableSize(props);
    size_t dictionary = destLen > DICTIONARY_MIN ? destLen : DICTIONARY_MIN;
    return (table > LIBLZMA_STATE_BOUND ? table : LIBLZMA_STATE_BOUND) + dictionary +
           DICTIONARY_SLACK;
}
