// make_zero_deck_replay COUNT OUTPUT: writes a replay of two decks whose first deck holds COUNT
// codes of 0, compressed by liblzma's encoder. Its body takes 4 bytes a code and its deck text
// only 3, so the replay tests how large a deck the Windows program can write whole.
#include "replay_builder.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    char* end = nullptr;
    unsigned long long count = argc == 3 ? strtoull(argv[1], &end, 0) : 0;
    // The body, its size a 32-bit word, holds the other deck and the counts as well.
    if (argc != 3 || *end != '\0' || count == 0 || count > 0x3FFFFF00ull) {
        fputs("usage: make_zero_deck_replay COUNT OUTPUT (COUNT from 1 to 0x3FFFFF00)\n", stderr);
        return 2;
    }
    ReplayDescription description;
    description.encoder = ENCODER_LIBLZMA;
    description.decks.resize(1);
    description.decks[0].main.assign(size_t(count), 0);
    description.decks.push_back(RealisticDeck(40, 15, 1));
    if (!WriteFileBytes(argv[2], BuildReplay(description))) {
        fprintf(stderr, "make_zero_deck_replay: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
