// Reading a replay: unpacking its body and finding the deck records in it.
#pragma once

#include "replay_format.h"

#include <stdint.h>

// Copies the header from `loadBuffer` (a load buffer of `length` file bytes and its zero
// tail) into `header`, unpacks the body into a fresh TaskAlloc buffer of the declared
// `bodySize`, and leaves in `header->bodySize` the number of bytes actually produced.
// A failed unpacking shows the failure message and still gives the buffer, holding what
// was produced before the failure. Gives null, after the message, when no body buffer can
// be had.
uint8_t* DecodeReplayBody(const uint8_t* loadBuffer, uint32_t length, ReplayHeader* header);

// Gives the number of deck records (2 or 4) in a body of `bodyLength` bytes and sets
// `firstOffset` to where the first starts; gives 0 when the options word lies outside.
uint32_t LocateDeckRecords(const uint8_t* body, uint32_t bodyLength, uint32_t headerFlags,
                           uint32_t* firstOffset);

// Reads the record at `offset`; gives its size in bytes, the offset of the next record
// minus this one's, or 0 when the record does not lie wholly within the body.
uint32_t ReadDeckRecord(const uint8_t* body, uint32_t bodyLength, uint32_t offset,
                        DeckRecord* record);
