// Writes a fuzz target's seed corpus into a folder: for the replay targets, small replays, good
// and bad, made by the fixture generator with both encoders; for the text targets, names, texts
// and path lists with what their readers must take care of.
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

// The text targets read their first byte as a choice of their own (the locale, the separator)
// and, for the path lines, the next four as chunk lengths.
// The bytes of a literal, zero bytes inside it included.
template <size_t N> static std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

static const std::string TEXT_SEEDS[] = {
    Bytes("\0final.rep"),
    Bytes("\1it's \"a\" b.rep"),
    Bytes("\0a\nb"),
    Bytes("\0caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"),
    Bytes("\1caf\xC3\xA9"),
    Bytes("\0c1\xC2\x85 \xE2\x80\xA8 \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82"),
    Bytes("\0x\033]0;t\a\033[2J\177\r\t\v\f\b"),
    Bytes("\0quote\"back\\slash/\x01\x1F"),
    Bytes("\1\x1b\x2c\x3d\x4e"
          "first\nsecond\n\nthird"),
    Bytes("\0\x00\xFF\x00\xFF"
          "a\0b\0\0\nc\0"),
};

static int WriteReplaySeeds(const std::string& folder) {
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
        std::string path = folder + "/" + seed.name;
        if (!WriteFileBytes(path, BuildReplay(seed.description))) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

static int WriteTextSeeds(const std::string& folder) {
    size_t number = 0;
    for (const std::string& seed : TEXT_SEEDS) {
        std::string path = folder + "/text-" + std::to_string(++number);
        if (!WriteFileBytes(path, std::vector<uint8_t>(seed.begin(), seed.end()))) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "replay" && kind != "text") {
        fprintf(stderr, "usage: %s replay|text FOLDER\n", argv[0]);
        return 2;
    }
    return kind == "replay" ? WriteReplaySeeds(argv[2]) : WriteTextSeeds(argv[2]);
}
