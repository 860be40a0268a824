// The LZMA SDK decoder's allocator, over DecoderAlloc.
#pragma once

#include "Types.h"

ISzAlloc SdkAllocator(void);
