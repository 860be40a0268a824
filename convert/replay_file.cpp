// Unpacking a replay's body and finding its deck records.
#include "replay_file.h"

#include "little_endian.h"
#include "lzma_uncompress.h"
#include "task_memory.h"
#include "unpack_failure.h"

#include <string.h>

uint8_t* DecodeReplayBody(const uint8_t* loadBuffer, uint32_t length, ReplayHeader* header) {
    memcpy(header, loadBuffer, REPLAY_HEADER_SIZE);
    uint32_t bodySize = LoadWord32(header->bodySize);
    StoreWord32(header->bodySize, 0);

    uint8_t* body = static_cast<uint8_t*>(TaskAlloc(bodySize));
    if (!body) {
        ShowUnpackFailure();
        return nullptr;
    }

    // The input is offered for the file's whole length from just after the header, so it
    // ends with the load buffer: what the decoder reads past the file's bytes is the zero tail.
    size_t produced = bodySize;
    size_t consumed = length;
    int result = LzmaUncompress(body, &produced, loadBuffer + REPLAY_HEADER_SIZE, &consumed,
                                header->lzmaProps, LZMA_PROPS_SIZE);
    StoreWord32(header->bodySize, produced < bodySize ? uint32_t(produced) : bodySize);
    if (result != LZMA_UNCOMPRESS_OK) {
        ShowUnpackFailure();
    }
    return body;
}

uint32_t LocateDeckRecords(const uint8_t* body, uint32_t bodyLength, uint32_t headerFlags,
                           uint32_t* firstOffset) {
    uint32_t lead = (headerFlags & REPLAY_FLAG_WIDE_LEAD) ? WIDE_LEAD_BLOCK_SIZE : LEAD_BLOCK_SIZE;
    uint32_t options;
    if (!ReadWord32(body, bodyLength, lead + OPTIONS_OFFSET_AFTER_LEAD, &options)) {
        return 0;
    }
    *firstOffset = lead + RECORDS_OFFSET_AFTER_LEAD;
    return (options & OPTION_FOUR_DECKS) ? 4 : 2;
}

uint32_t ReadDeckRecord(const uint8_t* body, uint32_t bodyLength, uint32_t offset,
                        DeckRecord* record) {
    uint32_t mainCount;
    if (!ReadWord32(body, bodyLength, offset, &mainCount)) {
        return 0;
    }
    // Counts come from the body and may be anything: the arithmetic is done in 64 bits.
    uint64_t extraCountAt = uint64_t(offset) + 4 + 4 * uint64_t(mainCount);
    uint32_t extraCount;
    if (extraCountAt > bodyLength ||
        !ReadWord32(body, bodyLength, uint32_t(extraCountAt), &extraCount)) {
        return 0;
    }
    uint64_t end = extraCountAt + 4 + 4 * uint64_t(extraCount);
    if (end > bodyLength) {
        return 0;
    }
    record->mainCount = mainCount;
    record->mainCodes = body + offset + 4;
    record->extraCount = extraCount;
    record->extraCodes = body + extraCountAt + 4;
    return uint32_t(end - offset);
}
