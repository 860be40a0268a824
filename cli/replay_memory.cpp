// The memory budget's rule for one replay.
#include "replay_memory.h"

#include "deck_text.h"
#include "little_endian.h"
#include "replay_worst_case.h"

#include <string.h>

enum : uint64_t {
    CODE_SIZE = 4,
    // In the JSON line a code takes at most 10 digits and a comma.
    JSON_CODE_LENGTH = 11,
    // The JSON line's names, numbers and words, without paths and codes.
    JSON_FIXED_LENGTH = 512,
    JSON_DECK_FIXED_LENGTH = 128,
    // A path byte in a JSON string is at most a \u escape.
    JSON_PATH_BYTE_LENGTH = 6,
};

uint64_t ReplayMemoryNeed(uint64_t fileSize, const ReplayHeader* header, uint32_t maxBodySize,
                          bool keepCodes) {
    uint64_t need = ReplayWorstCase(fileSize, header, maxBodySize);
    if (keepCodes) {
        uint64_t body = BodyWorstCase(LoadWord32(header->bodySize), maxBodySize);
        uint64_t codes = body / CODE_SIZE;
        need += body + codes * JSON_CODE_LENGTH + JSON_FIXED_LENGTH +
                uint64_t(MAX_DECK_RECORDS) * JSON_DECK_FIXED_LENGTH;
    }
    return need;
}

static uint64_t CodeCount(const DeckResult& deck) {
    return uint64_t(deck.mainCodes.size()) + deck.extraCodes.size();
}

uint64_t ReplayMemoryHeld(const ReplayJob& job, bool keepCodes) {
    uint64_t held = 0;
    for (uint32_t i = 0; i < job.deckCount; i++) {
        const DeckResult& deck = job.decks[i];
        if (deck.text) {
            uint64_t length = strlen(deck.text) + 1;
            held += length > DECK_TEXT_SIZE ? length : uint64_t(DECK_TEXT_SIZE);
        }
        if (keepCodes) {
            held += CodeCount(deck) * (CODE_SIZE + JSON_CODE_LENGTH) + JSON_DECK_FIXED_LENGTH;
        }
    }
    return keepCodes ? held + JSON_FIXED_LENGTH : held;
}

uint64_t JsonLineRoom(const ReplayJob& job) {
    uint64_t room = JSON_FIXED_LENGTH + JSON_PATH_BYTE_LENGTH * job.path.size();
    for (uint32_t i = 0; i < job.deckCount; i++) {
        const DeckResult& deck = job.decks[i];
        room += JSON_DECK_FIXED_LENGTH + JSON_PATH_BYTE_LENGTH * deck.path.size() +
                JSON_CODE_LENGTH * CodeCount(deck);
    }
    return room;
}
