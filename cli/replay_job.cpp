// What the reports and the counts read off one replay's job.
#include "replay_job.h"

uint32_t WrittenDeckCount(const ReplayJob& job) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < job.deckCount; i++) {
        written += job.decks[i].state == DECK_WRITTEN;
    }
    return written;
}

DeckState DeckStateOf(WriteResult result) {
    switch (result) {
    case WRITE_KEPT:
        return DECK_KEPT;
    case WRITE_FAILED:
        return DECK_WRITE_FAILED;
    case WRITE_DONE:
        break;
    }
    return DECK_WRITTEN;
}
