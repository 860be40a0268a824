// write_page_fixtures: writes the page's fixture table into a folder, one replay per row of
// the bad-input table and the good cases beside them, and names the page alone shows (sizes
// past 2^31, a direction override, names too long to save, one name in two folders), made by
// the real encoders; and a manifest: what the native core reports for each under the page's
// body limit, for the WebAssembly core to match. Or writes one body bomb: a replay whose
// first deck is a run of zero codes.
#include "replay_builder.h"
#include "replay_report.h"
#include "task_memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct Fixture {
    std::string name;
    std::vector<uint8_t> bytes;
};

ReplayDescription Described(Encoder encoder, uint32_t flags, uint32_t options) {
    ReplayDescription d;
    d.encoder = encoder;
    d.flags = flags;
    d.options = options;
    return d;
}

// A realistic replay with one field of its description set.
template <typename Field> ReplayDescription With(Field ReplayDescription::*field, Field value) {
    ReplayDescription d;
    d.*field = value;
    return d;
}

ReplayDescription WithDecks(std::vector<DeckCodes> decks) {
    return With(&ReplayDescription::decks, decks);
}

ReplayDescription Words(std::vector<uint32_t> words) {
    return With(&ReplayDescription::recordWords, words);
}

// Codes that repeat, as real decks hold them: three, two and one of a kind.
DeckCodes RepeatedCodes() {
    DeckCodes deck;
    deck.main = {12345678, 12345678, 12345678, 23456789, 23456789, 34567890};
    deck.extra = {45678901, 45678901};
    return deck;
}

// 120 ten-digit codes: a deck text longer than the 1280-byte buffer.
DeckCodes TenDigitCodes() {
    DeckCodes deck;
    for (uint32_t i = 0; i < 120; i++) {
        deck.main.push_back(4000000000u + i);
    }
    return deck;
}

ReplayDescription CutInTheTurns(Encoder encoder) {
    ReplayDescription d = Described(encoder, 0, 0);
    d.turnsBytes = 60000;
    return CutStream(d, 3000);
}

// Four decks of 300 codes, the stream cut inside the third.
ReplayDescription CutInTheThirdDeck() {
    ReplayDescription d = Described(ENCODER_SDK, 0, 0x20);
    for (uint32_t i = 0; i < 4; i++) {
        d.decks.push_back(RealisticDeck(300, 0, 20 + i));
    }
    return CutStream(d, 2600);
}

// Two decks of ten codes after the 96 bytes of leading block and options.
ReplayDescription Declared(uint32_t bodySize) {
    return DeclareBodySize(WithDecks({RealisticDeck(10, 0, 1), RealisticDeck(10, 0, 2)}), bodySize);
}

ReplayDescription WideLiterals() {
    ReplayDescription d;
    d.lzma.lc = 4;
    d.lzma.lp = 1;
    return d;
}

std::vector<uint8_t> FlippedInTheTurns() {
    ReplayDescription d;
    d.turnsBytes = 20000;
    std::vector<uint8_t> bytes = BuildReplay(d);
    bytes[REPLAY_HEADER_SIZE + (bytes.size() - REPLAY_HEADER_SIZE) / 2] ^= 0x02;
    return bytes;
}

std::vector<uint8_t> FirstBytes(size_t count) {
    std::vector<uint8_t> bytes = BuildReplay(ReplayDescription());
    bytes.resize(count);
    return bytes;
}

std::vector<uint8_t> Text(const char* text) {
    return std::vector<uint8_t>(text, text + strlen(text));
}

// The page's body limit, its file cap.
const uint32_t PAGE_BODY_LIMIT = 256u * 1024 * 1024;

std::string Repeated(const std::string& text, size_t count) {
    std::string repeated;
    for (size_t i = 0; i < count; i++) {
        repeated += text;
    }
    return repeated;
}

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> fixtures = {
        {"two-decks", BuildReplay(ReplayDescription())},
        {"four-decks-end-marker", BuildReplay(Described(ENCODER_LIBLZMA, 0, 0x20))},
        {"wide-lead-four-decks", BuildReplay(Described(ENCODER_SDK, 0x2, 0x20))},
        {"all-bits-set", BuildReplay(Described(ENCODER_SDK, ~0u, ~0u))},
        {"empty-decks", BuildReplay(WithDecks({DeckCodes(), DeckCodes()}))},
        {"repeated-codes", BuildReplay(WithDecks({RepeatedCodes(), RealisticDeck(40, 15, 3)}))},
        {"deck-text-over-1280-bytes",
         BuildReplay(WithDecks({TenDigitCodes(), RealisticDeck(40, 15, 3)}))},
        {"cut-after-the-decks-sdk", BuildReplay(CutInTheTurns(ENCODER_SDK))},
        {"cut-after-the-decks-liblzma", BuildReplay(CutInTheTurns(ENCODER_LIBLZMA))},
        {"cut-in-the-third-deck", BuildReplay(CutInTheThirdDeck())},
        {"flipped-bit-in-the-turns", FlippedInTheTurns()},
        {"invalid-properties", BuildReplay(ClaimPropsByte(ReplayDescription(), 225))},
        {"lc-plus-lp-over-4", BuildReplay(WideLiterals())},
        {"first-stream-byte-not-zero", BuildReplay(SetFirstStreamByte(ReplayDescription(), 0x80))},
        {"body-size-0", BuildReplay(Declared(0))},
        {"body-size-in-the-second-deck", BuildReplay(Declared(96 + 48 + 20))},
        {"body-size-4-GiB", BuildReplay(Declared(0xFFFFFFFF))},
        {"dictionary-4-GiB-sdk", BuildReplay(ClaimDictSize(ReplayDescription(), 0xFFFFFFFF))},
        {"dictionary-4-GiB-liblzma",
         BuildReplay(ClaimDictSize(Described(ENCODER_LIBLZMA, 0, 0), 0xFFFFFFFF))},
        {"main-count-0x3FFFFFFF", BuildReplay(Words({0x3FFFFFFF, 1, 2, 3}))},
        {"main-count-0xFFFFFFFF", BuildReplay(Words({0xFFFFFFFF, 1, 2, 3}))},
        {"extra-count-0xFFFFFFFF", BuildReplay(Words({1, 7, 0xFFFFFFFF, 1, 2}))},
        {"plain-text", Text("Not a replay: a note left among the replays.\r\n")},
        // Over the page's limit, with more to unpack than its probe holds: too large.
        {"body-size-0x80000000",
         BuildReplay(DeclareBodySize(With(&ReplayDescription::turnsBytes, 100000u), 0x80000000))},
        // Shown as "game" and a reversed "per.exp" where the override is not isolated.
        {"game\u202Epxe", BuildReplay(ReplayDescription())},
        // 255 bytes with ".rep"; 247 bytes of Chinese and ".rep".
        {Repeated("n", 251), BuildReplay(ReplayDescription())},
        {Repeated("录", 81), BuildReplay(ReplayDescription())},
        {"round1/game", BuildReplay(With(&ReplayDescription::seed, 11u))},
        {"round2/game", BuildReplay(With(&ReplayDescription::seed, 12u))},
    };
    for (size_t count : {0, 3, 31, 32, 33, 37, 40}) {
        fixtures.push_back({"first-" + std::to_string(count) + "-bytes", FirstBytes(count)});
    }
    return fixtures;
}

// The native core's report on `bytes`, as one JSON object.
std::string NativeReport(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> loadBuffer(bytes);
    loadBuffer.resize(bytes.size() + LOAD_TAIL_SIZE, 0);
    ReplayReport report;
    uint8_t* body = ReadReplay(loadBuffer.data(), uint32_t(bytes.size()), PAGE_BODY_LIMIT, &report);
    std::string json =
        "{\"file\": \"" + file + "\", \"outcome\": \"" + ReplayOutcomeWord(report.outcome) +
        "\", \"declaredBodyBytes\": " + std::to_string(report.declaredBodyBytes) +
        ", \"unpackedBodyBytes\": " + std::to_string(report.unpackedBodyBytes) +
        ", \"declaredDecks\": " + std::to_string(report.declaredDecks) + ", \"decks\": [";
    for (uint32_t i = 0; i < report.deckCount; i++) {
        json += std::string(i ? ", " : "") +
                "{\"main\": " + std::to_string(report.decks[i].mainCount) +
                ", \"extra\": " + std::to_string(report.decks[i].extraCount) + "}";
    }
    if (body) {
        TaskFree(body);
    }
    return json + "]}";
}

int WriteFixtures(const std::string& folder, const char* manifestPath) {
    std::string manifest = "[\n";
    std::vector<Fixture> fixtures = Fixtures();
    for (size_t i = 0; i < fixtures.size(); i++) {
        std::string file = fixtures[i].name + ".rep";
        size_t slash = file.rfind('/');
        if (slash != std::string::npos) {
            mkdir((folder + "/" + file.substr(0, slash)).c_str(), 0755);
        }
        if (!WriteFileBytes(folder + "/" + file, fixtures[i].bytes)) {
            perror(file.c_str());
            return 1;
        }
        manifest +=
            "  " + NativeReport(file, fixtures[i].bytes) + (i + 1 < fixtures.size() ? ",\n" : "\n");
    }
    manifest += "]\n";
    std::vector<uint8_t> manifestBytes(manifest.begin(), manifest.end());
    if (!WriteFileBytes(manifestPath, manifestBytes)) {
        perror(manifestPath);
        return 1;
    }
    return 0;
}

// A replay of two decks whose first is `codes` codes of 0, and `padding` bytes of zeros after
// the second: its body is mostly zeros, so the file is small for the memory its body and deck
// text take, and the padding takes memory without giving text.
int WriteBomb(uint32_t codes, uint32_t padding, const char* path) {
    ReplayDescription description;
    description.recordWords.assign(size_t(codes) + 2, 0);
    description.recordWords[0] = codes;
    const uint32_t second[] = {1, 7, 1, 8};
    description.recordWords.insert(description.recordWords.end(), second, second + 4);
    description.recordWords.resize(description.recordWords.size() + padding / 4, 0);
    if (!WriteFileBytes(path, BuildReplay(description))) {
        perror(path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && strcmp(argv[1], "--zero-deck") == 0) {
        uint32_t padding = argc == 5 ? uint32_t(strtoul(argv[3], nullptr, 0)) : 0;
        return WriteBomb(uint32_t(strtoul(argv[2], nullptr, 0)), padding, argv[argc - 1]);
    }
    if (argc != 3) {
        fprintf(stderr,
                "usage: %s FOLDER MANIFEST.json\n       %s --zero-deck CODES [PADDING] FILE\n",
                argv[0], argv[0]);
        return 2;
    }
    return WriteFixtures(argv[1], argv[2]);
}
