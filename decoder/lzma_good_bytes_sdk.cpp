// The good bytes over the LZMA SDK's decoder in one decoding: the output is decoded in steps,
// each from a snapshot of the decoder, and a step that fails is closed in on from its snapshot.
#include "lzma_good_bytes.h"

#include "lzma_memory.h"
#include "lzma_uncompress.h"

#include "LzmaDec.h"
#include "sdk_allocator.h"

#include <string.h>

// A step of output is as large as the probability table (6 MiB at lc + lp = 12), and no
// smaller than STEP_MIN: a byte costs a hundred times more to decode than to copy, so the
// snapshots cost under 1%, and short steps keep short what a failure decodes again.
enum : size_t {
    RANGE_CODER_INIT_SIZE = 5,
    STEP_MIN = 16 * 1024,
};

// The decoder as it was before a step, and how much input it had taken. A decoder that has
// not begun sets its probabilities on its first call, so they are copied only once it has.
struct DecoderSnapshot {
    CLzmaDec decoder;
    CLzmaProb* probs;
    size_t consumed;
};

static void TakeSnapshot(DecoderSnapshot* snapshot, const CLzmaDec* decoder, size_t consumed) {
    snapshot->decoder = *decoder;
    if (!decoder->needInitState) {
        memcpy(snapshot->probs, decoder->probs, decoder->numProbs * sizeof(CLzmaProb));
    }
    snapshot->consumed = consumed;
}

static void GoBackTo(const DecoderSnapshot* snapshot, CLzmaDec* decoder, size_t* consumed) {
    *decoder = snapshot->decoder;
    if (!decoder->needInitState) {
        memcpy(decoder->probs, snapshot->probs, decoder->numProbs * sizeof(CLzmaProb));
    }
    *consumed = snapshot->consumed;
}

// Decodes straight into the decoder's dictionary, `dest` itself, as LzmaDecode does, in steps.
// A step that ends well, or runs out of input, leaves the decoder at its last good byte; one that
// finds corrupt data leaves it where its last run began. A decoding that reaches a position
// succeeds whatever follows, so the good count is then the furthest position a decoding from
// the snapshot still reaches, found by halving the failed step.
static int DecodeInSteps(CLzmaDec* decoder, DecoderSnapshot* snapshot, const unsigned char* src,
                         size_t srcLen, size_t* goodLen) {
    size_t tableSize = decoder->numProbs * sizeof(CLzmaProb);
    size_t step = tableSize > STEP_MIN ? tableSize : STEP_MIN;
    size_t consumed = 0;
    SRes failure = SZ_OK;
    size_t failedAt = 0; // after a failure: the end of the shortest step known to fail
    TakeSnapshot(snapshot, decoder, consumed);
    for (;;) {
        size_t start = decoder->dicPos;
        size_t limit;
        if (failure == SZ_OK) {
            size_t room = decoder->dicBufSize - start;
            limit = start + (step < room ? step : room);
        } else if (failedAt - start > 1) {
            limit = start + (failedAt - start) / 2;
        } else {
            *goodLen = start;
            return failure;
        }
        SizeT inLen = srcLen - consumed;
        ELzmaStatus status;
        SRes res =
            LzmaDec_DecodeToDic(decoder, limit, src + consumed, &inLen, LZMA_FINISH_ANY, &status);
        consumed += inLen;
        if (res == SZ_OK && decoder->dicPos == limit) {
            if (failure == SZ_OK && limit == decoder->dicBufSize) {
                *goodLen = limit;
                return SZ_OK;
            }
            TakeSnapshot(snapshot, decoder, consumed);
        } else if (failure == SZ_OK && res == SZ_OK) {
            *goodLen = decoder->dicPos;
            return status == LZMA_STATUS_NEEDS_MORE_INPUT ? SZ_ERROR_INPUT_EOF : SZ_OK;
        } else {
            if (failure == SZ_OK) {
                failure = res;
            }
            failedAt = limit;
            GoBackTo(snapshot, decoder, &consumed);
        }
    }
}

int LzmaUncompressGood(unsigned char* dest, size_t destLen, const unsigned char* src, size_t srcLen,
                       const unsigned char* props, size_t* goodLen) {
    *goodLen = 0;
    if (srcLen < RANGE_CODER_INIT_SIZE) {
        return SZ_ERROR_INPUT_EOF;
    }
    ISzAlloc allocator = SdkAllocator();
    CLzmaDec decoder;
    LzmaDec_Construct(&decoder);
    SRes result = LzmaDec_AllocateProbs(&decoder, props, LZMA_UNCOMPRESS_PROPS_SIZE, &allocator);
    if (result != SZ_OK) {
        return result;
    }
    DecoderSnapshot snapshot;
    snapshot.probs = static_cast<CLzmaProb*>(DecoderAlloc(decoder.numProbs * sizeof(CLzmaProb)));
    if (!snapshot.probs) {
        // No room for a second table: one decoding without steps, and the bisection after it.
        LzmaDec_FreeProbs(&decoder, &allocator);
        size_t produced = destLen;
        size_t consumed = srcLen;
        result = LzmaUncompress(dest, &produced, src, &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE);
        return CountGoodBytesByBisection(result, dest, produced, destLen, src, srcLen, props,
                                         goodLen);
    }
    // As LzmaDecode does: the output is the dictionary, and no larger one is allocated.
    decoder.dic = dest;
    decoder.dicBufSize = destLen;
    LzmaDec_Init(&decoder);
    result = DecodeInSteps(&decoder, &snapshot, src, srcLen, goodLen);
    DecoderFree(snapshot.probs);
    LzmaDec_FreeProbs(&decoder, &allocator);
    return result;
}

// The table and its snapshot; the decoding without steps, when the snapshot cannot be had,
// takes one table again after the first is freed.
size_t LzmaUncompressGoodMemory(const unsigned char* props, size_t) {
    return 2 * LzmaTableSize(props);
}
