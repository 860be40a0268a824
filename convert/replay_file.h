// Reading a replay: unpacking its body and finding the deck records in it.
#pragma once

#include "replay_format.h"

#include <stdint.h>

// Copies the header from `loadBuffer` (a load buffer of `length` file bytes and its zero
// tail) into `header`, unpacks the body from the file's bytes after the header into a fresh
// TaskAlloc buffer of the declared `bodySize`, and leaves in `header->bodySize` the number of
// good bytes produced. Sets `*failed` to 1 when the unpacking failed (the buffer then holds
// what was produced before the failure), else 0. Gives null, with `*failed` set, when no body
// buffer can be had. Shows nothing.
uint8_t* UnpackReplayBody(const uint8_t* loadBuffer, uint32_t length, ReplayHeader* header,
                          int* failed);

// UnpackReplayBody, showing the failure message when the unpacking failed or no body buffer
// could be had.
uint8_t* DecodeReplayBody(const uint8_t* loadBuffer, uint32_t length, ReplayHeader* header);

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
