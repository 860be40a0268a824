// write_js_fixtures: writes the replays the package's tests need beyond the page's table into a
// folder, made by the real encoders: bodies declared over and at the limits, random bytes that
// are no replay, a deck whose text takes far more memory than its body, a replay whose decoder
// tables are large, and a header that lies about its body.
#include "replay_builder.h"
#include "replay_format.h"
#include "replay_report.h"

#include <stdio.h>

#include <random>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    MIB = 1024 * 1024,
    RANDOM_FILES = 200,
    RANDOM_FILE_SIZE = 200,
    // 8 MiB of codes in the body and 24 MiB of text: one ten-digit code 2 Mi times.
    BIG_DECK_CODES = 2 * MIB,
    // A body of 64 MiB that is nearly all one deck: seconds of the core's time in a few KB.
    SLOW_DECK_CODES = 16 * MIB,
};

struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Past the 64 KiB probe, so that its first bytes show a replay going on; and a body declared
// at `bodySize`, whose stream runs out long before it.
ReplayDescription Declaring(uint32_t bodySize) {
    ReplayDescription d;
    d.turnsBytes = 100 * 1024;
    return DeclareBodySize(d, bodySize);
}

ReplayDescription BigSecondDeck() {
    DeckCodes big;
    big.main.assign(BIG_DECK_CODES, 4000000000u);
    big.extra = {4000000001u};
    ReplayDescription d;
    d.decks = {RealisticDeck(40, 15, 1), big};
    d.turnsBytes = 60000;
    return d;
}

// A deck of 16 Mi codes, each the same: the kind of attachment that keeps a converter busy.
ReplayDescription SlowDeck() {
    DeckCodes slow;
    slow.main.assign(SLOW_DECK_CODES, 4000000000u);
    ReplayDescription d;
    d.decks = {RealisticDeck(40, 15, 1), slow};
    return d;
}

// The widest literal context, whose decoder tables take 6.3 MB each, over a body of 8 MB.
ReplayDescription WideContext() {
    ReplayDescription d;
    d.lzma.lc = 8;
    d.lzma.lp = 4;
    d.turnsBytes = 8 * 1000 * 1000;
    return d;
}

// An end marker, and a header that claims a body of 4 GiB - 1 bytes.
ReplayDescription LyingHeader() {
    ReplayDescription d;
    d.encoder = ENCODER_LIBLZMA;
    return DeclareBodySize(d, 0xFFFFFFFF);
}

// A random header and body, as any file that is not a replay may have.
std::vector<uint8_t> RandomBytes(std::mt19937& random) {
    std::vector<uint8_t> bytes(RANDOM_FILE_SIZE);
    for (uint8_t& byte : bytes) {
        byte = uint8_t(random());
    }
    return bytes;
}

// The stream cut half way through what the turns data add to it: well after the decks,
// whatever they compress to.
std::vector<uint8_t> CutInTheTurns(ReplayDescription d) {
    size_t whole = BuildReplay(d).size();
    ReplayDescription withoutTurns = d;
    withoutTurns.turnsBytes = 0;
    size_t decksOnly = BuildReplay(withoutTurns).size();
    return BuildReplay(CutStream(d, uint32_t((decksOnly + whole) / 2 - REPLAY_HEADER_SIZE)));
}

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> fixtures = {
        {"over-the-limit", BuildReplay(Declaring(300 * MIB))},
        {"at-the-package-limit", BuildReplay(Declaring(DEFAULT_PACKAGE_MAX_BODY_SIZE))},
        {"over-the-package-limit", BuildReplay(Declaring(DEFAULT_PACKAGE_MAX_BODY_SIZE + 1))},
        {"big-second-deck", BuildReplay(BigSecondDeck())},
        {"big-second-deck-cut", CutInTheTurns(BigSecondDeck())},
        {"wide-context", BuildReplay(WideContext())},
        {"slow-deck", BuildReplay(SlowDeck())},
        {"lying-header", BuildReplay(LyingHeader())},
    };
    std::mt19937 random(20240101);
    for (uint32_t i = 0; i < RANDOM_FILES; i++) {
        fixtures.push_back({"random-" + std::to_string(i), RandomBytes(random)});
    }
    return fixtures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const Fixture& fixture : Fixtures()) {
        std::string path = std::string(argv[1]) + "/" + fixture.name + ".rep";
        if (!WriteFileBytes(path, fixture.bytes)) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
