// A replay's worst case, from its header.
#include "replay_worst_case.h"

#include "deck_text.h"
#include "little_endian.h"
#include "lzma_good_bytes.h"
#include "replay_file.h"

enum : uint64_t {
    // A code is a 4-byte word of the body and at most 10 digits and CR LF of a deck text.
    TEXT_BYTES_PER_BODY_BYTE = 3,
};

uint64_t BodyWorstCase(uint32_t declaredBodyBytes, uint32_t maxBodySize) {
    if (declaredBodyBytes > maxBodySize && declaredBodyBytes > BODY_PROBE_SIZE) {
        return BODY_PROBE_SIZE;
    }
    return declaredBodyBytes;
}

uint64_t DeckTextsWorstCase(uint64_t bodySize) {
    return TEXT_BYTES_PER_BODY_BYTE * bodySize + uint64_t(MAX_DECK_RECORDS) * DECK_TEXT_SIZE;
}

uint64_t ReplayWorstCase(uint64_t fileSize, const ReplayHeader* header, uint32_t maxBodySize) {
    uint64_t body = BodyWorstCase(LoadWord32(header->bodySize), maxBodySize);
    uint64_t decoder = LzmaUncompressGoodMemory(header->lzmaProps, size_t(body));
    return fileSize + LOAD_TAIL_SIZE + body + decoder + DeckTextsWorstCase(body);
}
