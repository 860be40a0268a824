// The good bytes of a failed decoding, found again by bisection over LzmaUncompress.
#include "lzma_good_bytes.h"

#include "lzma_uncompress.h"

// A decoding that fills its output succeeds whatever follows, so the largest output that a
// decoding still fills is the count of good bytes. A try that gets no memory tells nothing of
// the data, so it ends the search rather than count as a failure.
int CountGoodBytesByBisection(int result, unsigned char* dest, size_t produced, size_t destLen,
                              const unsigned char* src, size_t srcLen, const unsigned char* props,
                              size_t* goodLen) {
    size_t good = produced < destLen ? produced : destLen;
    *goodLen = good;
    if (result == LZMA_UNCOMPRESS_OK || result == LZMA_UNCOMPRESS_MEM_ERROR) {
        return result;
    }
    // A decoding that ran out of input stops at its last good byte, as liblzma's does at
    // corrupt data: a first try one byte further settles the count, where halving alone would
    // take log2(destLen) tries.
    size_t bad = destLen;
    size_t room = good + 1;
    while (bad - good > 1) {
        size_t tried = room;
        size_t consumed = srcLen;
        int tryResult =
            LzmaUncompress(dest, &tried, src, &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE);
        if (tryResult == LZMA_UNCOMPRESS_MEM_ERROR) {
            *goodLen = good;
            return tryResult;
        }
        if (tryResult != LZMA_UNCOMPRESS_OK) {
            bad = room;
        } else if (tried == room) {
            good = room;
        } else {
            good = tried;
            break;
        }
        room = good + (bad - good) / 2;
    }
    *goodLen = good;
    return result;
}
