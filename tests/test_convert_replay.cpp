// Replay files in, deck files out: the Windows program's conversion through real files.
#include "dialog_conversion.h"
#include "lzma_uncompress.h"
#include "replay_builder.h"
#include "scratch_dir.h"
#include "unpack_failure.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Replays built from descriptions are written into a scratch folder and converted there, and the
// tests compare how often the unpacking failure was shown, which files the folder then holds, and
// their text. The expected decks come from the same description as the replay, so the two cannot
// drift apart. Tables cover whole, damaged and short bodies, exact bytes and very short files.
// Single tests cut a stream at every byte, put folders and FIFOs where files belong, and try the
// longest path. The last ones check the failure message itself.
ReplayDescription Realistic() {
    return ReplayDescription();
}

// The other fields keep their defaults, under which a replay has two decks, so callers pass two.
ReplayDescription WithDecks(std::vector<DeckCodes> decks) {
    ReplayDescription d;
    d.decks = decks;
    return d;
}

// This option bit makes the conversion give four deck files where the default gives two. The decks
// are not set here: DecksOf works them out from the description.
ReplayDescription FourDecks() {
    ReplayDescription d;
    d.options = 0x20;
    return d;
}

// The dialog's route: one box for a body that did not unpack whole, shown before the decks
// that were read are written; nothing shown for one that unpacked whole, however short.
struct ConversionCase {
    const char* name;
    ReplayDescription description;
    int failures;  // times the unpacking failure is shown
    int deckFiles; // the first this many records of the description are written
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

// A body declared as 96 + 48 + 20 = 164 bytes has 96 before its records, and the 68 left hold the
// first record but not the second: one deck, and no failure, since all that was declared did
// unpack. Declaring 5000 does the reverse: both decks are read, yet the body falls short and the
// box is shown. An LZMA properties byte is at most 8 + 9 * (4 + 5 * 4) = 224, so 225 is the first
// value that is not valid.
const ConversionCase CASES[] = {
    {"converted", Realistic(), 0, 2},
    {"converted_four_decks", FourDecks(), 0, 4},
    {"damaged", CutInsideTheThirdDeck(), 1, 2},
    {"damaged_with_every_deck_read", SmallDecksDeclaring(5000), 1, 2},
    {"not_a_replay", ClaimPropsByte(Realistic(), 225), 1, 0},
    {"short_body", SmallDecksDeclaring(96 + 48 + 20), 0, 1},
    {"short_body_without_decks", SmallDecksDeclaring(0), 0, 0},
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ShowsTheBoxForAFailedUnpackingAndWritesTheDecksRead) {
    const ConversionCase& c = GetParam();
    ScratchDir dir;
    std::string replay = dir.File("match.rep");
    ASSERT_TRUE(WriteFileBytes(replay, BuildReplay(c.description)));

    EXPECT_EQ(ConvertAndCountFailures(replay), c.failures);

    std::vector<DeckCodes> decks = DecksOf(c.description);
    std::vector<std::string> expectedNames = {"match.rep"};
    for (int i = 0; i < c.deckFiles; i++) {
        std::string name = "match.rep" + std::to_string(i + 1) + ".ydk";
        expectedNames.push_back(name);
        std::string text;
        ASSERT_TRUE(ReadFileText(dir.File(name), &text)) << name;
        EXPECT_EQ(text, ExpectedDeckText(decks[size_t(i)])) << name;
    }
    // The whole list is compared, so a deck file beyond those expected fails the test too. With no
    // decks expected, only the replay may be there.
    EXPECT_EQ(dir.Names(), expectedNames);
}

INSTANTIATE_TEST_SUITE_P(Cases, Conversion, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ConversionCase>& info) {
                             return std::string(info.param.name);
                         });

// Deck files byte for byte, written out by hand from the format.
struct ExactCase {
    const char* name;
    DeckCodes deck;
    const char* text;
    // The length is counted by hand beside the text, so a slip in the long literal shows as well.
    size_t bytes;
};

void PrintTo(const ExactCase& c, std::ostream* out) {
    *out << c.name;
}

// The three fixed lines take 31 + 7 + 8 = 46 bytes with their line ends, and each code takes its
// digits and 2 more. So 12, 345 and 6 add 4 + 5 + 3 = 12, which makes 58. The last row has the
// ends of the 32-bit range: 3 + 12 more bytes, 61.
const ExactCase EXACT_CASES[] = {
    {"no_codes_46_bytes", {}, "#created by Pelmora(Lunzetta)\r\n#main\r\n#extra\r\n", 46},
    {"three_codes_58_bytes",
     {{12, 345}, {6}},
     "#created by Pelmora(Lunzetta)\r\n#main\r\n12\r\n345\r\n#extra\r\n6\r\n",
     58},
    {"smallest_and_largest_code",
     {{0}, {4294967295u}},
     "#created by Pelmora(Lunzetta)\r\n#main\r\n0\r\n#extra\r\n4294967295\r\n",
     61},
};

class ExactDeckFile : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactDeckFile, HasTheseBytes) {
    const ExactCase& c = GetParam();
    ScratchDir dir;
    // The same deck is given twice, so both files must have the same bytes and only their numbers
    // differ.
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(WithDecks({c.deck, c.deck}))));
    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    for (const char* name : {"r.rep1.ydk", "r.rep2.ydk"}) {
        std::string text;
        ASSERT_TRUE(ReadFileText(dir.File(name), &text));
        EXPECT_EQ(text, c.text) << name;
        EXPECT_EQ(text.size(), c.bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactDeckFile, testing::ValuesIn(EXACT_CASES),
                         [](const testing::TestParamInfo<ExactCase>& info) {
                             return std::string(info.param.name);
                         });

// The first bytes of a real replay: whatever the decoder makes of them falls short of the
// first record.
class ShortFile : public testing::TestWithParam<size_t> {};

TEST_P(ShortFile, ShowsTheFailureAndWritesNothing) {
    std::vector<uint8_t> replay = BuildReplay(Realistic());
    replay.resize(GetParam());
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("cut.rep"), replay));
    EXPECT_EQ(ConvertAndCountFailures(dir.File("cut.rep")), 1);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"cut.rep"});
}

// The stream starts at byte 32, so these sizes stop before it, right at it and a little way into
// it.
INSTANTIATE_TEST_SUITE_P(Sizes, ShortFile, testing::Values(0, 3, 31, 32, 33, 37, 40, 64));

// Whether the first `room` bytes of `body` come out of the file's own stream bytes. A decoding
// that fills its output has decoded them.
bool DecodesTruly(const std::vector<uint8_t>& replay, const std::vector<uint8_t>& body,
                  uint32_t room) {
    // The compressed stream follows the first 32 bytes, and its 5 property bytes are in the header
    // at 24. The replay must therefore have at least 32 bytes; with exactly 32 the input is empty.
    std::vector<uint8_t> input(replay.begin() + 32, replay.end());
    std::vector<uint8_t> output(room);
    // Both sizes are passed by pointer: they go in as the room and the input there is, and
    // `produced` comes back as the bytes written. That is why it is compared with `room` after the
    // call.
    size_t produced = room;
    size_t consumed = input.size();
    return LzmaUncompress(output.data(), &produced, input.data(), &consumed, &replay[24], 5) ==
               LZMA_UNCOMPRESS_OK &&
           produced == room && std::equal(output.begin(), output.end(), body.begin());
}

// A replay of two decks with nothing after its records, cut at every byte of its stream:
// every deck file written is the true one; each deck whose record decodes whole from what is
// left is written; a cut that leaves the body short shows the message.
TEST(CutReplays, WriteOnlyTrueDecksAndEveryOneThatDecodedWhole) {
    for (Encoder encoder : {ENCODER_SDK, ENCODER_LIBLZMA}) {
        ReplayDescription d;
        d.encoder = encoder;
        std::vector<uint8_t> whole = BuildReplay(d);
        std::vector<uint8_t> body = BuildReplayBody(d);
        std::vector<DeckCodes> decks = DecksOf(d);
        int written = 0, wrong = 0, silentShort = 0;
        // The first cut leaves the header with no stream, and the last takes off a single byte.
        for (size_t cut = 32; cut < whole.size(); cut++) {
            SCOPED_TRACE(testing::Message() << EncoderName(encoder) << " cut at " << cut);
            std::vector<uint8_t> replay(whole.begin(), whole.begin() + cut);
            // Each cut gets a folder of its own, so a deck file from an earlier cut cannot pass
            // for one written now.
            ScratchDir dir;
            ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), replay));
            int failures = ConvertAndCountFailures(dir.File("r.rep"));
            // The last bytes of a stream may not be needed to produce the last bytes of the body,
            // so a cut near the end can still give it whole. The expected number of failures is
            // therefore worked out for each cut and not fixed at 1.
            bool bodyWhole = DecodesTruly(replay, body, uint32_t(body.size()));
            EXPECT_EQ(failures, bodyWhole ? 0 : 1);
            silentShort += failures == 0 && !bodyWhole;
            // The records start 96 bytes into the body.
            uint32_t recordEnd = 96;
            for (size_t i = 0; i < decks.size(); i++) {
                // A record is 8 bytes and 4 for each code, so a first deck of 40 main and 15 extra
                // codes would end at 96 + 8 + 4 * 55 = 324. The sum runs on over the decks,
                // because a later one can be read only if all before it were decoded.
                recordEnd += 8 + 4 * uint32_t(decks[i].main.size() + decks[i].extra.size());
                std::string text;
                bool exists =
                    ReadFileText(dir.File("r.rep" + std::to_string(i + 1) + ".ydk"), &text);
                written += exists;
                wrong += exists && text != ExpectedDeckText(decks[i]);
                // This holds in both directions: a deck that decodes whole must have its file, and
                // one that does not must have none.
                EXPECT_EQ(exists, DecodesTruly(replay, body, recordEnd)) << "deck " << i + 1;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(silentShort, 0);
        // Without this the checks on wrong files would also pass if no deck were ever written.
        EXPECT_GT(written, 0);
        std::printf("%s: %zu cuts, %d deck files written, %d wrong\n", EncoderName(encoder),
                    whole.size() - 32, written, wrong);
    }
}

TEST(NotAReplay, TextFileShowsTheFailureAndWritesNothing) {
    ScratchDir dir;
    // At 63 bytes the text is longer than the 32 before a stream, so its letters stand where the
    // header's fields and the first stream bytes would be.
    std::string text = "Notes for Saturday's match: bring two decks, sleeves and dice.\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("notes.txt"), {text.begin(), text.end()}));
    EXPECT_EQ(ConvertAndCountFailures(dir.File("notes.txt")), 1);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"notes.txt"});
}

// The number and ".ydk" are added to the full name and replace nothing: "final.rep" gives
// "final.rep1.ydk", and "x" gives "x1.ydk".
TEST(DeckFileNames, FollowTheWholePathWithOrWithoutExtension) {
    for (const char* name : {"x", "final.rep", "two.dots.rep", "with space.rep"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        ASSERT_TRUE(WriteFileBytes(dir.File(name), BuildReplay(Realistic())));
        EXPECT_EQ(ConvertAndCountFailures(dir.File(name)), 0);
        std::vector<std::string> expected = {name, std::string(name) + "1.ydk",
                                             std::string(name) + "2.ydk"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.Names(), expected);
    }
}

TEST(DeckFiles, ReplaceAnEarlierConversion) {
    ScratchDir dir;
    ReplayDescription d = Realistic();
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(d)));
    // The old file is made long so that writing over it without cutting it off would leave x's
    // after the new text, and the comparison would fail.
    std::string longer(5000, 'x');
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep1.ydk"), {longer.begin(), longer.end()}));

    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    std::string text;
    ASSERT_TRUE(ReadFileText(dir.File("r.rep1.ydk"), &text));
    EXPECT_EQ(text, ExpectedDeckText(DecksOf(d)[0]));
}

TEST(DeckFiles, OneThatCannotBeCreatedKeepsTheOthersNumbers) {
    ScratchDir dir;
    ReplayDescription d = FourDecks();
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(d)));
    // A folder that has the second deck's name makes creating that file fail. The decks after it
    // must keep 3 and 4 and not move up, and the failure count stays 0, as it is about unpacking
    // alone.
    ASSERT_EQ(mkdir(dir.File("r.rep2.ydk").c_str(), 0755), 0);

    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    std::vector<DeckCodes> decks = DecksOf(d);
    for (int number : {1, 3, 4}) {
        std::string text;
        std::string name = "r.rep" + std::to_string(number) + ".ydk";
        ASSERT_TRUE(ReadFileText(dir.File(name), &text)) << name;
        EXPECT_EQ(text, ExpectedDeckText(decks[size_t(number - 1)])) << name;
    }
}

// A FIFO has no writer here: opening it the ordinary way would wait for one forever.
TEST(ReplayPaths, AFifoIsRefusedAtOnceAsAFolderIs) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.File("pipe.rep").c_str(), 0644), 0);
    EXPECT_EQ(ConvertAndCountFailures(dir.File("pipe.rep")), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pipe.rep"});
}

TEST(DeckFiles, AFifoInTheWayOfOneNameIsSkipped) {
    ScratchDir dir;
    ReplayDescription d = Realistic();
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(d)));
    // Nothing reads from this FIFO, so an ordinary open for writing would wait without end.
    ASSERT_EQ(mkfifo(dir.File("r.rep1.ydk").c_str(), 0644), 0);

    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    struct stat status;
    ASSERT_EQ(stat(dir.File("r.rep1.ydk").c_str(), &status), 0);
    // The FIFO must still be there: the deck is skipped, and what had its name is neither removed
    // nor replaced.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    std::string text;
    ASSERT_TRUE(ReadFileText(dir.File("r.rep2.ydk"), &text));
    EXPECT_EQ(text, ExpectedDeckText(DecksOf(d)[1]));
}

// A deck of a million codes of 0 takes 3 bytes a code, not the 12 a ten-digit code takes.
TEST(DeckFiles, AHugeDeckOfShortCodesIsWrittenWhole) {
    ScratchDir dir;
    ReplayDescription d;
    DeckCodes zeros;
    zeros.main.assign(1000000, 0);
    d.decks = {zeros, RealisticDeck(40, 15, 3)};
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(d)));
    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    std::string text;
    ASSERT_TRUE(ReadFileText(dir.File("r.rep1.ydk"), &text));
    // Each code is one digit and a line end, so the file is 46 + 3000000 = 3000046 bytes. The size
    // is checked apart from the text, as a file cut short is easier to see by its length.
    EXPECT_EQ(text.size(), 46u + 3u * 1000000u);
    EXPECT_EQ(text, ExpectedDeckText(zeros));
}

TEST(ReplayPaths, ThatCannotBeOpenedEndSilently) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.File("folder.rep").c_str(), 0755), 0);
    EXPECT_EQ(ConvertAndCountFailures(dir.File("folder.rep")), 0);
    EXPECT_EQ(ConvertAndCountFailures(dir.File("missing.rep")), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder.rep"});
}

// A path of `length` characters inside `dir`, made of nested folders.
std::string PathOfLength(const ScratchDir& dir, size_t length) {
    std::string path = dir.path();
    // Each round adds 100 characters and stops while 1 to 100 are left for the last name, which
    // keeps every name within what file systems allow. From a folder path of 20 to a length of
    // 254, two rounds reach 220.
    while (path.size() + 1 + 100 < length) {
        path += "/" + std::string(99, 'd');
        mkdir(path.c_str(), 0755);
    }
    // The last name fills the rest, 254 - 220 - 1 = 33 in that example. It is not created here, as
    // the caller writes the file. `length` must be more than the folder's own path and a slash, or
    // the subtraction wraps.
    path += "/" + std::string(length - path.size() - 1, 'r');
    return path;
}

// The suffix takes 5 characters, so 254 + 5 = 259, or 260 with the closing null, which is MAX_PATH
// on Windows.
TEST(ReplayPaths, LongestThatTakesTheSuffixIsConverted) {
    ScratchDir dir;
    std::string path = PathOfLength(dir, 254);
    ASSERT_EQ(path.size(), 254u);
    ASSERT_TRUE(WriteFileBytes(path, BuildReplay(Realistic())));
    EXPECT_EQ(ConvertAndCountFailures(path), 0);
    std::string text;
    EXPECT_TRUE(ReadFileText(path + "2.ydk", &text));
}

// One character more and the deck's path no longer fits. The conversion then ends without a deck
// file and without showing a failure.
TEST(ReplayPaths, TooLongForTheSuffixIsNotConverted) {
    ScratchDir dir;
    std::string path = PathOfLength(dir, 255);
    ASSERT_TRUE(WriteFileBytes(path, BuildReplay(Realistic())));
    EXPECT_EQ(ConvertAndCountFailures(path), 0);
    std::string text;
    EXPECT_FALSE(ReadFileText(path + "1.ydk", &text));
}

TEST(UnpackFailureText, IsTheSameTextInCodePage936AndUtf8) {
    iconv_t converter = iconv_open("UTF-8", "GBK");
    ASSERT_NE(converter, iconv_t(-1));
    // sizeof counts the closing null only because the text is an array; were it made a pointer,
    // this buffer would get the pointer's size. The copy is needed since iconv takes its input
    // through a char** that is not const.
    char gbk[sizeof UNPACK_FAILURE_TEXT_GBK];
    memcpy(gbk, UNPACK_FAILURE_TEXT_GBK, sizeof gbk);
    char utf8[64] = {};
    char* in = gbk;
    char* out = utf8;
    size_t inLeft = strlen(gbk);
    // One byte of the zeroed buffer is held back, so the converted text always ends in a null for
    // the comparison below.
    size_t outLeft = sizeof utf8 - 1;
    // iconv returns the number of characters it could not convert reversibly, and -1 as a size_t
    // on an error, so 0 means that the text went over exactly.
    EXPECT_EQ(iconv(converter, &in, &inLeft, &out, &outLeft), 0u);
    iconv_close(converter);
    EXPECT_EQ(strlen(UNPACK_FAILURE_TEXT_GBK), 12u);
    EXPECT_STREQ(utf8, UNPACK_FAILURE_TEXT_UTF8);
}

// The native stand-in for the box, which the page's and the package's tests run as the dialog.
TEST(UnpackFailureText, StandsInOnStandardErrorAsOneLine) {
    EXPECT_EQ(CaptureStderr(ShowUnpackFailure), std::string(UNPACK_FAILURE_TEXT_UTF8) + "\n");
}

} // namespace
