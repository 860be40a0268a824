// The good bytes where only LzmaUncompress can be had (LZMA.dll, liblzma): one decoding, and
// after a failure the bisection.
#include "lzma_good_bytes.h"

#include "lzma_uncompress.h"

int LzmaUncompressGood(unsigned char* dest, size_t destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char* props, size_t* goodLen) {
    size_t produced = destLen;
    size_t consumed = srcLen;
    int result = LzmaUncompress(dest, &produced, src, &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE);
    if (produced > destLen) {
        produced = destLen;
    }
    *goodLen = result == LZMA_UNCOMPRESS_OK
                   ? produced
                   : CountGoodBytesByBisection(dest, produced, destLen, src, srcLen, props);
    return result;
}
