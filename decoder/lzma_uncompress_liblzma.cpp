// LzmaUncompress over liblzma's raw LZMA1 decoder, answering every case as the LZMA SDK's
// decoder does, apart from property bytes with lc + lp > 4, which liblzma refuses.
#include "lzma_uncompress.h"

#include "lzma_memory.h"

#include <lzma.h>

#include <stdint.h>

enum : size_t { RANGE_CODER_INIT_SIZE = 5 };

static void* LiblzmaAlloc(void*, size_t count, size_t size) {
    return size && count > SIZE_MAX / size ? nullptr : DecoderAlloc(count * size);
}

static void LiblzmaFree(void*, void* address) {
    DecoderFree(address);
}

static const lzma_allocator DECODER_ALLOCATOR = {LiblzmaAlloc, LiblzmaFree, nullptr};

static int ResultOf(lzma_ret ret) {
    switch (ret) {
    case LZMA_OK:
    case LZMA_STREAM_END:
        return LZMA_UNCOMPRESS_OK;
    case LZMA_MEM_ERROR:
        return LZMA_UNCOMPRESS_MEM_ERROR;
    case LZMA_OPTIONS_ERROR:
        return LZMA_UNCOMPRESS_UNSUPPORTED;
    case LZMA_BUF_ERROR:
        return LZMA_UNCOMPRESS_INPUT_EOF;
    default:
        return LZMA_UNCOMPRESS_DATA_ERROR;
    }
}

static int Decode(unsigned char* dest, size_t* destLen, const unsigned char* src, size_t* srcLen,
                  lzma_filter* filters) {
    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &DECODER_ALLOCATOR;
    lzma_ret ret = lzma_raw_decoder(&stream, filters);
    if (ret == LZMA_OK) {
        stream.next_in = src;
        stream.avail_in = *srcLen;
        stream.next_out = dest;
        stream.avail_out = *destLen;
        // A call that can make no progress returns LZMA_OK once, then LZMA_BUF_ERROR.
        do {
            ret = lzma_code(&stream, LZMA_FINISH);
        } while (ret == LZMA_OK && stream.avail_out != 0);
        // liblzma reads on after the last output byte, looking for an end marker; what it
        // finds there cannot undo a full output.
        if (stream.avail_out == 0) {
            ret = LZMA_OK;
        }
    }
    *destLen = size_t(stream.total_out);
    *srcLen = size_t(stream.total_in);
    lzma_end(&stream);
    return ResultOf(ret);
}

extern "C" int LZMA_UNCOMPRESS_CALL LzmaUncompress(unsigned char* dest, size_t* destLen,
                                                   const unsigned char* src, size_t* srcLen,
                                                   const unsigned char* props, size_t propsSize) {
    size_t outSize = *destLen;
    size_t inSize = *srcLen;
    *destLen = 0;
    *srcLen = 0;
    if (inSize < RANGE_CODER_INIT_SIZE) {
        return LZMA_UNCOMPRESS_INPUT_EOF;
    }

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret decoded = lzma_properties_decode(&filters[0], &DECODER_ALLOCATOR, props, propsSize);
    if (decoded != LZMA_OK) {
        return ResultOf(decoded == LZMA_MEM_ERROR ? LZMA_MEM_ERROR : LZMA_OPTIONS_ERROR);
    }
    if (src[0] != 0) {
        DecoderFree(filters[0].options);
        return LZMA_UNCOMPRESS_DATA_ERROR;
    }
    if (outSize == 0) {
        DecoderFree(filters[0].options);
        *srcLen = RANGE_CODER_INIT_SIZE;
        return LZMA_UNCOMPRESS_OK;
    }

    // No match can reach further back than the output, so a larger dictionary than the
    // output would be memory spent for nothing, however large the properties claim.
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > outSize) {
        options->dict_size = outSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : uint32_t(outSize);
    }

    *destLen = outSize;
    *srcLen = inSize;
    int result = Decode(dest, destLen, src, srcLen, filters);
    DecoderFree(filters[0].options);
    return result;
}
