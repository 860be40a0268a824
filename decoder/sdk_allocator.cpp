// The LZMA SDK decoder's allocator, over DecoderAlloc.
#include "sdk_allocator.h"

#include "lzma_memory.h"

static void* SdkAlloc(void*, size_t size) {
    return DecoderAlloc(size);
}

static void SdkFree(void*, void* address) {
    DecoderFree(address);
}

ISzAlloc SdkAllocator(void) {
    return {SdkAlloc, SdkFree};
}
