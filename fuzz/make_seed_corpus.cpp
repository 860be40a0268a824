// Writes the fuzzers' seed corpus into a folder: small replays, good and bad, made by the
// fixture generator with both encoders.
#include "replay_builder.h"

#include <stdio.h>

#include <string>
#include <vector>

struct Seed {
    const char* name;
    ReplayDescription description;
};

static ReplayDescription Good(Encoder encoder, uint32_t flags, uint32_t options) {
    ReplayDescription d;
    d.encoder = encoder;
    d.flags = flags;
    d.options = options;
    d.turnsBytes = 64;
    return d;
}

static ReplayDescription SmallDecks(uint32_t options) {
    ReplayDescription d = Good(ENCODER_SDK, 0, options);
    for (uint32_t i = 0; i < 4; i++) {
        d.decks.push_back(RealisticDeck(3 + i, i % 2, 20 + i));
    }
    return d;
}

static ReplayDescription Words(std::vector<uint32_t> words) {
    ReplayDescription d;
    d.recordWords = words;
    return d;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const Seed SEEDS[] = {
        {"good-two-decks-sdk", Good(ENCODER_SDK, 0, 0)},
        {"good-four-decks-liblzma", Good(ENCODER_LIBLZMA, 0, 0x20)},
        {"good-wide-lead-sdk", Good(ENCODER_SDK, 0x2, 0x20)},
        {"good-small-decks", SmallDecks(0x20)},
        {"good-empty-decks", Words({0, 0, 0, 0})},
        {"bad-truncated-sdk", CutStream(Good(ENCODER_SDK, 0, 0), 300)},
        {"bad-truncated-liblzma", CutStream(Good(ENCODER_LIBLZMA, 0, 0), 40)},
        {"bad-body-size-0", DeclareBodySize(SmallDecks(0), 0)},
        {"bad-body-size-short", DeclareBodySize(SmallDecks(0), 80 + 16 + 20)},
        {"bad-body-size-4-GiB", DeclareBodySize(SmallDecks(0), 0xFFFFFFFF)},
        {"bad-main-count", Words({0xFFFFFFFF, 1, 2})},
        {"bad-extra-count", Words({1, 7, 0x3FFFFFFF, 1})},
        {"bad-dictionary-4-GiB-sdk", ClaimDictSize(SmallDecks(0x20), 0xFFFFFFFF)},
        {"bad-dictionary-4-GiB-liblzma", ClaimDictSize(Good(ENCODER_LIBLZMA, 0, 0x20), 0xFFFFFFFF)},
        {"bad-properties", ClaimPropsByte(SmallDecks(0), 225)},
        {"bad-lc-lp-over-4", ClaimPropsByte(SmallDecks(0), 4 + 9 * 1)},
        {"bad-first-stream-byte", SetFirstStreamByte(SmallDecks(0), 0x80)},
    };
    for (const Seed& seed : SEEDS) {
        std::string path = std::string(argv[1]) + "/" + seed.name;
        if (!WriteFileBytes(path, BuildReplay(seed.description))) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
