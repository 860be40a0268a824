// One replay of a run: where it came from, what became of it and of each deck file.
#pragma once

#include "deck_writer.h"
#include "replay_format.h"
#include "replay_outcome.h"

#include <stdint.h>

#include <string>
#include <vector>

enum DeckState : uint8_t {
    DECK_WRITTEN,      // or staged, until placed
    DECK_KEPT,         // an existing file kept by --no-clobber
    DECK_NAME_CLASH,   // an earlier replay of the run has this name
    DECK_WRITE_FAILED, // `error` says why
    DECK_NOT_WRITTEN,  // a dry run
};

struct DeckResult {
    std::string path;
    DeckState state = DECK_NOT_WRITTEN;
    int error = 0;
    std::vector<uint32_t> mainCodes; // kept only for the JSON report
    std::vector<uint32_t> extraCodes;
    char* text = nullptr; // a TaskAlloc deck text waiting to be written in order, or null
    StagedFile staged;    // written, waiting to be synced and placed
};

struct ReplayJob {
    // From the path source.
    uint64_t number = 0; // in the given order, from 0
    std::string path;
    std::string deckBase; // the deck files are deckBase + "N.ydk"
    std::string claimKey;
    bool inFolder = false;
    bool firstClaim = false;   // no earlier replay of the run has this deckBase
    int pathError = 0;         // a folder of the walk, or standard input, could not be read
    bool link = false;         // a symbolic link met in a walk, not followed: skipped
    bool leavesOutput = false; // its path goes up (".."), out of the output folder
    uint64_t memoryFound = 0;  // reserved for the job itself until it is reported

    // From the worker.
    bool finished = false;
    bool abandoned = false; // the run stopped before its deck files were placed: not reported
    ReplayOutcome outcome = REPLAY_UNREADABLE;
    int readError = 0; // errno, or NOT_REGULAR_FILE, for an unreadable file
    uint64_t fileSize = 0;
    bool fileRead = false;
    uint32_t declaredBodyBytes = 0;
    uint32_t unpackedBodyBytes = 0;
    uint32_t declaredDecks = 0;
    uint32_t deckCount = 0;
    DeckResult decks[MAX_DECK_RECORDS];
    TooLargeReason tooLarge = TOO_LARGE_NONE;
    uint64_t memoryNeed = 0; // the worst case reserved, or refused as over the budget
    uint64_t limit = 0;      // the limit a replay too large is over, in bytes
    uint64_t memoryHeld = 0; // reserved until the ordered stage has reported it

    // From the ordered stage.
    std::string clashHolder; // the earlier replay with the same deck file names
};

// A deck file's state after it was staged or placed with `result`.
DeckState DeckStateOf(WriteResult result);

// How many of the job's deck files were written.
uint32_t WrittenDeckCount(const ReplayJob& job);
