// The replay file format: a 32-byte header, then a raw LZMA body whose unpacked
// layout is a leading block, an options word and two or four deck records.
#pragma once

#include <stdint.h>

enum : uint32_t {
    REPLAY_HEADER_SIZE = 32,
    LZMA_PROPS_SIZE = 5,
    LOAD_TAIL_SIZE = 32,

    REPLAY_FLAG_WIDE_LEAD = 0x2,
    OPTION_FOUR_DECKS = 0x20,

    LEAD_BLOCK_SIZE = 80,
    WIDE_LEAD_BLOCK_SIZE = 160,
    OPTIONS_OFFSET_AFTER_LEAD = 12,
    RECORDS_OFFSET_AFTER_LEAD = 16,
    MAX_DECK_RECORDS = 4,
};

// Byte for byte as stored at the start of a replay file; numbers are little-endian.
struct ReplayHeader {
    uint8_t unused0[8];
    uint8_t flags[4];
    uint8_t unused12[4];
    uint8_t bodySize[4];
    uint8_t unused20[4];
    uint8_t lzmaProps[LZMA_PROPS_SIZE];
    uint8_t unused29[3];
};
static_assert(sizeof(ReplayHeader) == REPLAY_HEADER_SIZE, "the header is 32 packed bytes");

// One deck inside an unpacked body. The codes point into the body and are
// little-endian words, read with LoadWord32.
struct DeckRecord {
    uint32_t mainCount;
    const uint8_t* mainCodes;
    uint32_t extraCount;
    const uint8_t* extraCodes;
};
