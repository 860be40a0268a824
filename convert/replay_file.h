// Reading a replay: unpacking its body and finding the deck records in it.
#pragma once

#include "replay_format.h"

#include <stdint.h>

struct UnpackedBody {
    uint8_t* body;         // a TaskAlloc buffer of declaredSize bytes, or null when none could be had
    uint32_t declaredSize; // the header's bodySize
    uint32_t goodSize;     // the bytes, from the start, that unpacked good
    int whole;             // 1 when the unpacking succeeded, else 0
};

// Copies the header from `loadBuffer` (a load buffer of `length` file bytes and its zero
// tail) into `header`, and unpacks the body from the file's bytes after the header into a
// fresh TaskAlloc buffer of the declared `bodySize`. The header copy's `bodySize` is left
// holding the good bytes' count, as the result does. After a failure the buffer holds what
// was produced before it. Shows nothing.
UnpackedBody UnpackReplayBody(const uint8_t* loadBuffer, uint32_t length, ReplayHeader* header);

// Gives the number of deck records (2 or 4) in a body of `bodyLength` bytes and sets
// `firstOffset` to where the first starts; gives 0 when the options word lies outside.
uint32_t LocateDeckRecords(const uint8_t* body, uint32_t bodyLength, uint32_t headerFlags,
                           uint32_t* firstOffset);

// Reads the record at `offset`; gives its size in bytes, the offset of the next record
// minus this one's, or 0 when the record does not lie wholly within the body.
uint32_t ReadDeckRecord(const uint8_t* body, uint32_t bodyLength, uint32_t offset,
                        DeckRecord* record);

// Walks the records of a body of `bodyLength` bytes into `records`, in body order, up to
// the first that does not lie wholly within. Gives how many were read, and sets `*declared`
// to the number the options word calls for (0 when it lies outside the body).
uint32_t ReadDeckRecords(const uint8_t* body, uint32_t bodyLength, uint32_t headerFlags,
                         DeckRecord records[MAX_DECK_RECORDS], uint32_t* declared);
