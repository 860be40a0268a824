// Reading a replay from its bytes, as every front end does: its outcome, its body sizes and the
// decks read. Built once per decoder.
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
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

ReplayDescription With(uint32_t flags, uint32_t options, Encoder encoder = ENCODER_SDK) {
    ReplayDescription d;
    d.flags = flags;
    d.options = options;
    d.encoder = encoder;
    return d;
}

ReplayDescription WithDecks(std::vector<DeckCodes> decks) {
    ReplayDescription d;
    d.decks = decks;
    return d;
}

// Codes from 4000000000 on have ten digits and still fit in 32 bits, so 120 of them give 1200
// digits before any separators. The ordinary second deck shows that reading goes on after the long
// one.
ReplayDescription TenDigitDeck(uint32_t count) {
    DeckCodes big;
    for (uint32_t i = 0; i < count; i++) {
        big.main.push_back(4000000000u + i);
    }
    return WithDecks({big, RealisticDeck(40, 15, 3)});
}

// Many turns after the records, and the stream cut well after them.
ReplayDescription CutInTheTurns(Encoder encoder) {
    ReplayDescription d = With(0, 0, encoder);
    // The turns follow the deck records, so the cut costs turns and no deck codes; that is why the
    // table expects both decks from a damaged replay.
    d.turnsBytes = 60000;
    return CutStream(d, 3000);
}

// Sets the record words directly, which allows counts that no list of codes could match, such as
// 0xFFFFFFFF.
ReplayDescription Words(std::vector<uint32_t> words) {
    ReplayDescription d;
    d.recordWords = words;
    return d;
}

// A body of 200,000 bytes, more than the probe unpacks of a body over the limit.
ReplayDescription LongBody() {
    ReplayDescription d;
    d.turnsBytes = 200000;
    return d;
}

// One row: a replay to build, the limit to read it under and what the report must say. Rows that
// leave out the last field are read without a limit.
struct ReportCase {
    const char* name;
    ReplayDescription description;
    ReplayOutcome outcome;
    // The number of decks the options word calls for, which can exceed the number read; 0 where
    // that word was not reached.
    uint32_t declaredDecks;
    uint32_t decks; // the first this many of the description's decks
    uint32_t maxBodySize = NO_BODY_LIMIT;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

// A failed stream gives damaged or no replay; a stream that unpacks but ends before its decks do
// gives a short body. The small replays have 96 bytes before the records and 48 for each of two
// decks, 192 in all. Declaring 96 + 48 + 20 thus leaves one whole deck and part of the second, and
// 80 + 14 ends inside the options word at bytes 92 to 95.
const ReportCase CASES[] = {
    {"two_decks", With(0, 0), REPLAY_CONVERTED, 2, 2},
    {"four_decks", With(0, 0x20), REPLAY_CONVERTED, 4, 4},
    {"wide_lead_block", With(0x2, 0), REPLAY_CONVERTED, 2, 2},
    {"wide_lead_block_four_decks", With(0x2, 0x20), REPLAY_CONVERTED, 4, 4},
    {"other_bits_ignored", With(~0x2u, ~0x20u), REPLAY_CONVERTED, 2, 2},
    {"all_bits_set", With(~0u, ~0u), REPLAY_CONVERTED, 4, 4},
    {"end_marker_stream", With(0, 0, ENCODER_LIBLZMA), REPLAY_CONVERTED, 2, 2},
    {"end_marker_stream_four_decks", With(0, 0x20, ENCODER_LIBLZMA), REPLAY_CONVERTED, 4, 4},
    {"deck_larger_than_the_text_buffer", TenDigitDeck(120), REPLAY_CONVERTED, 2, 2},
    {"empty_decks", WithDecks({DeckCodes(), DeckCodes()}), REPLAY_CONVERTED, 2, 2},
    {"end_marker_before_the_declared_size", SmallDecksDeclaring(5000, ENCODER_LIBLZMA),
     REPLAY_CONVERTED, 2, 2},
    {"dictionary_of_4_GiB_sdk", ClaimDictSize(With(0, 0), 0xFFFFFFFF), REPLAY_CONVERTED, 2, 2},
    {"dictionary_of_4_GiB_liblzma", ClaimDictSize(With(0, 0, ENCODER_LIBLZMA), 0xFFFFFFFF),
     REPLAY_CONVERTED, 2, 2},
    {"cut_after_the_decks_sdk", CutInTheTurns(ENCODER_SDK), REPLAY_DAMAGED, 2, 2},
    {"cut_after_the_decks_liblzma", CutInTheTurns(ENCODER_LIBLZMA), REPLAY_DAMAGED, 2, 2},
    {"cut_in_the_third_deck", CutInsideTheThirdDeck(), REPLAY_DAMAGED, 4, 2},
    {"no_end_marker_and_a_larger_declared_size", SmallDecksDeclaring(5000), REPLAY_DAMAGED, 2, 2},
    {"invalid_properties", ClaimPropsByte(With(0, 0), 225), REPLAY_NOT_A_REPLAY, 0, 0},
    {"first_stream_byte_not_zero", SetFirstStreamByte(With(0, 0), 0x80), REPLAY_NOT_A_REPLAY, 0, 0},
    {"body_ends_in_the_second_deck", SmallDecksDeclaring(96 + 48 + 20), REPLAY_SHORT_BODY, 2, 1},
    {"body_ends_in_the_options_word", SmallDecksDeclaring(80 + 14), REPLAY_SHORT_BODY, 0, 0},
    {"body_size_zero", SmallDecksDeclaring(0), REPLAY_SHORT_BODY, 0, 0},
    {"main_count_0x3FFFFFFF", Words({0x3FFFFFFF, 1, 2, 3}), REPLAY_SHORT_BODY, 2, 0},
    {"main_count_0xFFFFFFFF", Words({0xFFFFFFFF, 1, 2, 3}), REPLAY_SHORT_BODY, 2, 0},
    {"extra_count_0xFFFFFFFF", Words({1, 7, 0xFFFFFFFF, 1, 2}), REPLAY_SHORT_BODY, 2, 0},
    // A body declared over the limit is unpacked only as far as the probe.
    {"over_the_limit", LongBody(), REPLAY_TOO_LARGE, 0, 0, 150000},
    {"within_the_limit", LongBody(), REPLAY_CONVERTED, 2, 2, 1u << 20},
    {"over_the_limit_and_cut_inside_the_probe", CutInTheTurns(ENCODER_SDK), REPLAY_DAMAGED, 2, 2,
     1000},
    // The header alone decides: an honest one over the limit and a lying one are too large,
    // though the probe could take either stream whole.
    {"over_the_limit_and_whole_inside_the_probe", SmallDecksDeclaring(96 + 48 + 48),
     REPLAY_TOO_LARGE, 0, 0, 100},
    {"over_the_limit_with_an_end_marker_inside_the_probe",
     SmallDecksDeclaring(5000, ENCODER_LIBLZMA), REPLAY_TOO_LARGE, 0, 0, 1000},
    {"declaring_4_GiB_with_an_end_marker_inside_the_probe",
     SmallDecksDeclaring(0xFFFFFFFF, ENCODER_LIBLZMA), REPLAY_TOO_LARGE, 0, 0, 1000},
    {"over_the_limit_and_no_replay", SetFirstStreamByte(LongBody(), 0x80), REPLAY_NOT_A_REPLAY, 0,
     0, 1000},
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, GivesTheOutcomeTheSizesAndTheDecksRead) {
    const ReportCase& c = GetParam();
    std::vector<uint8_t> file = BuildReplay(c.description);
    // The body as it was before compression, against which the unpacked bytes are compared.
    std::vector<uint8_t> body = BuildReplayBody(c.description);
    uint8_t* loadBuffer = NewLoadBuffer(uint32_t(file.size()));
    ASSERT_NE(loadBuffer, nullptr);
    memcpy(loadBuffer, file.data(), file.size());

    ReplayReport report;
    uint8_t* unpacked = nullptr;
    std::string said = CaptureStderr(
        [&] { unpacked = ReadReplay(loadBuffer, uint32_t(file.size()), c.maxBodySize, &report); });
    // Freed before the report is examined, so the decks must point into the unpacked body and not
    // into the loaded file.
    FreeLoadBuffer(loadBuffer);
    EXPECT_EQ(said, "") << "reading shows nothing";
    // Compared as words, so that a failure prints the outcomes by name instead of by number.
    EXPECT_STREQ(ReplayOutcomeWord(report.outcome), ReplayOutcomeWord(c.outcome));
    // Taken from the header of the built file, since several rows declare a size that is not the
    // body's own.
    uint32_t declared = LoadWord32(&file[16]);
    EXPECT_EQ(report.declaredBodyBytes, declared);
    // The reason follows from the row: none unless the outcome is too large, and over the limit
    // when the declared size exceeds it, as 192 does a limit of 100.
    TooLargeReason reason = c.outcome != REPLAY_TOO_LARGE ? TOO_LARGE_NONE
                            : declared > c.maxBodySize    ? TOO_LARGE_OVER_LIMIT
                                                          : TOO_LARGE_NO_BODY_MEMORY;
    EXPECT_STREQ(TooLargeReasonWord(report.tooLarge), TooLargeReasonWord(reason));
    // A replay too large to read hands back no body, so there is nothing to compare or free.
    if (c.outcome == REPLAY_TOO_LARGE) {
        EXPECT_EQ(unpacked, nullptr);
        EXPECT_EQ(report.unpackedBodyBytes, 0u);
        EXPECT_EQ(report.deckCount, 0u);
        return;
    }
    ASSERT_NE(unpacked, nullptr);
    // A declared 5000 over a body of 192 bytes gives 192, and a declared 164 gives 164.
    uint32_t whole = std::min(declared, uint32_t(body.size()));
    // How far a failed stream gets may depend on the decoder, so only bounds are checked. A body
    // of 192 bytes declared as 5000 may come out in full, yet the count must stay below 5000.
    if (IsUnpackFailure(c.outcome)) {
        EXPECT_LE(report.unpackedBodyBytes, whole);
        EXPECT_LT(report.unpackedBodyBytes, declared);
    } else {
        EXPECT_EQ(report.unpackedBodyBytes, whole);
    }
    EXPECT_TRUE(std::equal(unpacked, unpacked + report.unpackedBodyBytes, body.begin()))
        << "the good bytes are the body's";
    EXPECT_EQ(report.declaredDecks, c.declaredDecks);
    // Stops the test on a mismatch, because the loop uses this count to index the expected decks.
    ASSERT_EQ(report.deckCount, c.decks);
    // Holds all the decks described; where fewer were read, only the first ones are compared.
    std::vector<DeckCodes> decks = DecksOf(c.description);
    for (uint32_t i = 0; i < report.deckCount; i++) {
        char* text = BuildDeckText(&report.decks[i]);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), ExpectedDeckText(decks[i])) << "deck " << i + 1;
        TaskFree(text);
    }
    // The body goes last, because the deck texts above are built from codes that lie in it.
    TaskFree(unpacked);
}

INSTANTIATE_TEST_SUITE_P(Cases, Report, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ReportCase>& info) {
                             return std::string(info.param.name);
                         });

// Random notes of 200 bytes declare random body sizes, mostly over any limit: they are no
// replays, never replays too large to read.
TEST(ReportUnderALimit, RandomBytesAreNeverTooLarge) {
    // A fixed seed gives the same notes on every run, so the note number in a failure message is
    // enough to find it again. The state carries on from one note to the next.
    uint32_t state = 12345;
    for (int note = 0; note < 300; note++) {
        uint8_t* loadBuffer = NewLoadBuffer(200);
        ASSERT_NE(loadBuffer, nullptr);
        for (uint32_t i = 0; i < 200; i++) {
            state = state * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the low bits of such a generator repeat after very few
            // steps.
            loadBuffer[i] = uint8_t(state >> 16);
        }
        ReplayReport report;
        // The limit of 256 MiB is a sixteenth of what a 32-bit size can declare, so about 15 of 16
        // random sizes lie over it.
        uint8_t* body = ReadReplay(loadBuffer, 200, 256u << 20, &report);
        FreeLoadBuffer(loadBuffer);
        EXPECT_NE(report.outcome, REPLAY_TOO_LARGE)
            << "note " << note << " declares " << report.declaredBodyBytes;
        // Other outcomes may hand back a body even for a random note, and the caller has to free
        // it.
        if (body) {
            TaskFree(body);
        }
    }
}

TEST(ReplayOutcomeWord, EveryOutcomeHasItsOwnWord) {
    std::vector<std::string> words;
    // The count closes the enumeration, so an outcome added before it is tested without a change
    // here.
    for (uint32_t i = 0; i < REPLAY_OUTCOME_COUNT; i++) {
        std::string word = ReplayOutcomeWord(ReplayOutcome(i));
        // Looked up before it is added, so a count above 0 means that an earlier outcome has the
        // same word.
        EXPECT_EQ(std::count(words.begin(), words.end(), word), 0) << word;
        EXPECT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos);
        words.push_back(word);
    }
    // The count itself is no outcome and stands for any value without a word.
    EXPECT_STREQ(ReplayOutcomeWord(REPLAY_OUTCOME_COUNT), "unknown");
}

} // namespace
