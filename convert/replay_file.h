// Reading a replay: unpacking its body and finding the deck records in it.
#pragma once

#include "replay_format.h"
#include "replay_outcome.h"

#include <stdint.h>

enum : uint32_t {
    // Any declared body is reserved: the Windows program's way.
    NO_BODY_LIMIT = UINT32_MAX,
    // What is unpacked of a body that gets no buffer of its size, to tell whether it is a replay.
    BODY_PROBE_SIZE = 64 * 1024,
};

struct UnpackedBody {
    uint8_t* body;              // a TaskAlloc buffer of the unpacked bytes, or null: too large
    uint32_t declaredBodyBytes; // the header's bodySize
    uint32_t unpackedBodyBytes; // the bytes, from the start, that unpacked good
    int whole;                  // 1 when the unpacking succeeded, else 0
    TooLargeReason tooLarge;    // why `body` is null; TOO_LARGE_NONE when it is not
};

// Copies the header from `loadBuffer` (a load buffer of `length` file bytes and its zero
// tail) into `header`, and unpacks the body from the file's bytes after the header into a
// fresh TaskAlloc buffer of the declared `bodySize`. After a failure the buffer holds what was
// produced before it. The header copy's `bodySize` is left holding the good bytes' count.
//
// A body declared over `maxBodySize`, or one whose buffer cannot be had under a limit, is too
// large: the header alone decides. It gets a buffer of at most BODY_PROBE_SIZE bytes instead,
// to tell a replay too large from bytes that are no replay at all: when the stream fails
// inside the probe, the probe holds all there is and is kept as the body, not whole. A decoder
// that gets no memory makes the body too large too, as does a body with no buffer at all. With
// NO_BODY_LIMIT no probe is made. Shows nothing.
UnpackedBody UnpackReplayBody(const uint8_t* loadBuffer, uint32_t length, uint32_t maxBodySize,
                              ReplayHeader* header);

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
