// A replay's report: its outcome, its body sizes and the decks read, from its bytes alone.
#include "deck_text.h"
#include "replay_builder.h"
#include "replay_report.h"
#include "scratch_dir.h"
#include "task_memory.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

ReplayDescription WithOptions(uint32_t options, Encoder encoder = ENCODER_SDK) {
    ReplayDescription d;
    d.options = options;
    d.encoder = encoder;
    return d;
}

// Four decks of 300 codes, 1,208 bytes each, with the stream cut inside the third.
ReplayDescription CutInTheThirdDeck() {
    ReplayDescription d = WithOptions(0x20);
    for (uint32_t i = 0; i < 4; i++) {
        d.decks.push_back(RealisticDeck(300, 0, 20 + i));
    }
    return CutStream(d, 2600);
}

ReplayDescription CutAfterTheDecks() {
    ReplayDescription d;
    d.turnsBytes = 60000;
    return CutStream(d, 3000);
}

// Two decks of ten codes, 48 bytes each, after the 96 bytes of lead and options.
ReplayDescription Declared(uint32_t bodySize) {
    ReplayDescription d;
    d.decks = {RealisticDeck(10, 0, 1), RealisticDeck(10, 0, 2)};
    return DeclareBodySize(d, bodySize);
}

struct ReportCase {
    const char* name;
    ReplayDescription description;
    ReplayOutcome outcome;
    const char* word;
    uint32_t declaredDecks;
    uint32_t decks; // the first this many of the description's decks
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

const ReportCase REPORT_CASES[] = {
    {"two_decks", WithOptions(0), REPLAY_CONVERTED, "converted", 2, 2},
    {"four_decks", WithOptions(0x20), REPLAY_CONVERTED, "converted", 4, 4},
    {"end_marker_stream", WithOptions(0x20, ENCODER_LIBLZMA), REPLAY_CONVERTED, "converted", 4, 4},
    {"cut_in_the_third_deck", CutInTheThirdDeck(), REPLAY_DAMAGED, "damaged", 4, 2},
    {"cut_after_the_decks", CutAfterTheDecks(), REPLAY_DAMAGED, "damaged", 2, 2},
    {"invalid_properties", ClaimPropsByte(WithOptions(0), 225), REPLAY_NOT_A_REPLAY, "not-a-replay",
     0, 0},
    {"first_stream_byte_not_zero", SetFirstStreamByte(WithOptions(0), 0x80), REPLAY_NOT_A_REPLAY,
     "not-a-replay", 0, 0},
    {"body_ends_in_the_second_deck", Declared(96 + 48 + 20), REPLAY_SHORT_BODY, "short-body", 2, 1},
    {"body_size_zero", Declared(0), REPLAY_SHORT_BODY, "short-body", 0, 0},
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, GivesTheOutcomeAndTheDecksRead) {
    const ReportCase& c = GetParam();
    std::vector<uint8_t> file = BuildReplay(c.description);
    std::vector<uint8_t> loadBuffer(file);
    loadBuffer.resize(file.size() + 32, 0);

    ReplayReport report;
    uint8_t* body = nullptr;
    std::string said = CaptureStderr(
        [&] { body = ReadReplay(loadBuffer.data(), uint32_t(file.size()), &report); });
    EXPECT_EQ(said, "") << "the report shows nothing";
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_STREQ(ReplayOutcomeWord(report.outcome), c.word);
    EXPECT_EQ(report.declaredBodySize,
              uint32_t(file[16] | file[17] << 8 | file[18] << 16 | uint32_t(file[19]) << 24));
    EXPECT_LE(report.producedBodySize, report.declaredBodySize);
    EXPECT_EQ(report.declaredDeckCount, c.declaredDecks);
    ASSERT_EQ(report.deckCount, c.decks);
    std::vector<DeckCodes> decks = DecksOf(c.description);
    for (uint32_t i = 0; i < report.deckCount; i++) {
        char* text = BuildDeckText(&report.decks[i]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), ExpectedDeckText(decks[i])) << "deck " << i + 1;
        TaskFree(text);
    }
    TaskFree(body);
}

INSTANTIATE_TEST_SUITE_P(Cases, Report, testing::ValuesIn(REPORT_CASES),
                         [](const testing::TestParamInfo<ReportCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReplayOutcomeWord, EveryOutcomeHasItsOwnWord) {
    std::vector<std::string> words;
    for (uint32_t i = 0; i < REPLAY_OUTCOME_COUNT; i++) {
        std::string word = ReplayOutcomeWord(ReplayOutcome(i));
        EXPECT_EQ(std::count(words.begin(), words.end(), word), 0) << word;
        EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos);
        words.push_back(word);
    }
    EXPECT_STREQ(ReplayOutcomeWord(REPLAY_OUTCOME_COUNT), "unknown");
}

} // namespace
