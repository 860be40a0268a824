// The good bytes of a failed decoding, found again by bisection over LzmaUncompress.
#include "lzma_good_bytes.h"

#include "lzma_uncompress.h"

// A decoding that fills its output succeeds whatever follows, so the largest output that a
// decoding still fills is the count of good bytes.
size_t CountGoodBytesByBisection(unsigned char* dest, size_t reported, size_t failedLen,
                                 const unsigned char* src, size_t srcLen,
                                 const unsigned char* props) {
    size_t good = reported;
    size_t bad = failedLen;
    while (bad - good > 1) {
        size_t room = good + (bad - good) / 2;
        size_t produced = room;
        size_t consumed = srcLen;
        if (LzmaUncompress(dest, &produced, src, &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE) !=
            LZMA_UNCOMPRESS_OK) {
            bad = room;
        } else if (produced == room) {
            good = room;
        } else {
            return produced;
        }
    }
    return good;
}
