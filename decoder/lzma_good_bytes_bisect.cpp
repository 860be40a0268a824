// The good bytes where only LzmaUncompress can be had (LZMA.dll, liblzma): one decoding, and
// after a failure the bisection.
#include "lzma_good_bytes.h"

#include "lzma_memory.h"
#include "lzma_uncompress.h"

enum : size_t {
    // liblzma's dictionary is no larger than the output (lzma_uncompress_liblzma.cpp), but at
    // least its minimum, with a little of its own around it.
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

// One decoding at a time: one table, as the SDK's LzmaLib takes, or liblzma's table and its
// dictionary.
size_t LzmaUncompressGoodMemory(const unsigned char* props, size_t destLen) {
    size_t dictionary = destLen > DICTIONARY_MIN ? destLen : DICTIONARY_MIN;
    return LzmaTableSize(props) + dictionary + DICTIONARY_SLACK;
}
