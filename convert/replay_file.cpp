// Unpacking a replay's body and finding its deck records.
#include "replay_file.h"

#include "little_endian.h"
#include "lzma_good_bytes.h"
#include "lzma_uncompress.h"
#include "task_memory.h"

#include <string.h>

// The decoder is offered exactly the file's bytes after the header. A cut stream that ran on
// into the zero tail would decode those zeros as data and could fill the body with them.
static int DecodeInto(uint8_t* body, uint32_t room, const uint8_t* loadBuffer, uint32_t length,
                      const uint8_t* props, uint32_t* good) {
    size_t inLength = length > REPLAY_HEADER_SIZE ? length - REPLAY_HEADER_SIZE : 0;
    size_t goodLength;
    int result = LzmaUncompressGood(body, room, loadBuffer + REPLAY_HEADER_SIZE, inLength, props,
                                    &goodLength);
    *good = goodLength < room ? uint32_t(goodLength) : room;
    return result;
}

// Over the limit, or with no memory for the body, only its first bytes are unpacked: enough to
// tell a replay too large from bytes that are no replay at all. A stream that fails inside the
// probe is no longer than it, and the probe serves as the body; one that fills the probe, or
// ends inside it at an end marker, belongs to a body too large, whatever its header declares.
static UnpackedBody UnpackProbe(UnpackedBody unpacked, const uint8_t* loadBuffer, uint32_t length,
                                const uint8_t* props) {
    uint32_t room =
        unpacked.declaredBodyBytes < BODY_PROBE_SIZE ? unpacked.declaredBodyBytes : BODY_PROBE_SIZE;
    uint8_t* probe = static_cast<uint8_t*>(TaskAlloc(room));
    if (!probe) {
        return unpacked;
    }
    uint32_t good;
    int result = DecodeInto(probe, room, loadBuffer, length, props, &good);
    if (result == LZMA_UNCOMPRESS_OK || result == LZMA_UNCOMPRESS_MEM_ERROR) {
        TaskFree(probe);
        if (result == LZMA_UNCOMPRESS_MEM_ERROR) {
            unpacked.tooLarge = TOO_LARGE_NO_DECODER_MEMORY;
        }
        return unpacked;
    }
    return {probe, unpacked.declaredBodyBytes, good, 0, TOO_LARGE_NONE};
}

UnpackedBody UnpackReplayBody(const uint8_t* loadBuffer, uint32_t length, uint32_t maxBodySize,
                              ReplayHeader* header) {
    memcpy(header, loadBuffer, REPLAY_HEADER_SIZE);
    UnpackedBody unpacked = {nullptr, LoadWord32(header->bodySize), 0, 0, TOO_LARGE_NONE};
    StoreWord32(header->bodySize, 0);

    if (unpacked.declaredBodyBytes > maxBodySize) {
        unpacked.tooLarge = TOO_LARGE_OVER_LIMIT;
    } else {
        unpacked.body = static_cast<uint8_t*>(TaskAlloc(unpacked.declaredBodyBytes));
        unpacked.tooLarge = unpacked.body ? TOO_LARGE_NONE : TOO_LARGE_NO_BODY_MEMORY;
    }
    if (unpacked.body) {
        int result = DecodeInto(unpacked.body, unpacked.declaredBodyBytes, loadBuffer, length,
                                header->lzmaProps, &unpacked.unpackedBodyBytes);
        unpacked.whole = result == LZMA_UNCOMPRESS_OK;
        if (result == LZMA_UNCOMPRESS_MEM_ERROR) {
            TaskFree(unpacked.body);
            unpacked = {nullptr, unpacked.declaredBodyBytes, 0, 0, TOO_LARGE_NO_DECODER_MEMORY};
        }
    } else if (maxBodySize != NO_BODY_LIMIT) {
        unpacked = UnpackProbe(unpacked, loadBuffer, length, header->lzmaProps);
    }
    StoreWord32(header->bodySize, unpacked.unpackedBodyBytes);
    return unpacked;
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

uint32_t ReadDeckRecords(const uint8_t* body, uint32_t bodyLength, uint32_t headerFlags,
                         DeckRecord records[MAX_DECK_RECORDS], uint32_t* declared) {
    uint32_t offset = 0;
    *declared = LocateDeckRecords(body, bodyLength, headerFlags, &offset);
    uint32_t count = 0;
    while (count < *declared) {
        uint32_t size = ReadDeckRecord(body, bodyLength, offset, &records[count]);
        if (size == 0) {
            break;
        }
        offset += size;
        count++;
    }
    return count;
}
