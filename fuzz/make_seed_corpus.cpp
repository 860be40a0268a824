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

static ReplayDescription Truncated(Encoder encoder, uint32_t kept) {
    ReplayDescription d = Good(encoder, 0, 0);
    d.truncate = true;
    d.keptStreamBytes = kept;
    return d;
}

static ReplayDescription Declared(uint32_t bodySize) {
    ReplayDescription d = SmallDecks(0);
    d.declareBodySize = true;
    d.declaredBodySize = bodySize;
    return d;
}

static ReplayDescription Words(std::vector<uint32_t> words) {
    ReplayDescription d;
    d.recordWords = words;
    return d;
}

static ReplayDescription HugeDictionary(Encoder encoder) {
    ReplayDescription d = SmallDecks(0x20);
    d.encoder = encoder;
    d.overrideDictSize = true;
    d.claimedDictSize = 0xFFFFFFFF;
    return d;
}

static ReplayDescription PropsByte(uint8_t value) {
    ReplayDescription d = SmallDecks(0);
    d.overridePropsByte = true;
    d.claimedPropsByte = value;
    return d;
}

static ReplayDescription FirstByte(uint8_t value) {
    ReplayDescription d = SmallDecks(0);
    d.overrideFirstStreamByte = true;
    d.claimedFirstStreamByte = value;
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
        {"bad-truncated-sdk", Truncated(ENCODER_SDK, 300)},
        {"bad-truncated-liblzma", Truncated(ENCODER_LIBLZMA, 40)},
        {"bad-body-size-0", Declared(0)},
        {"bad-body-size-short", Declared(80 + 16 + 20)},
        {"bad-body-size-4-GiB", Declared(0xFFFFFFFF)},
        {"bad-main-count", Words({0xFFFFFFFF, 1, 2})},
        {"bad-extra-count", Words({1, 7, 0x3FFFFFFF, 1})},
        {"bad-dictionary-4-GiB-sdk", HugeDictionary(ENCODER_SDK)},
        {"bad-dictionary-4-GiB-liblzma", HugeDictionary(ENCODER_LIBLZMA)},
        {"bad-properties", PropsByte(225)},
        {"bad-lc-lp-over-4", PropsByte(4 + 9 * 1)},
        {"bad-first-stream-byte", FirstByte(0x80)},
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
