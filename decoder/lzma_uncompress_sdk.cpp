// LzmaUncompress over the LZMA SDK's decoder, which decodes straight into the output
// and allocates only its probability table.
#include "lzma_uncompress.h"

#include "LzmaDec.h"
#include "sdk_allocator.h"

extern "C" int LZMA_UNCOMPRESS_CALL LzmaUncompress(unsigned char* dest, size_t* destLen,
                                                   const unsigned char* src, size_t* srcLen,
                                                   const unsigned char* props, size_t propsSize) {
    ISzAlloc allocator = SdkAllocator();
    ELzmaStatus status;
    return LzmaDecode(dest, destLen, src, srcLen, props, unsigned(propsSize), LZMA_FINISH_ANY,
                      &status, &allocator);
}
