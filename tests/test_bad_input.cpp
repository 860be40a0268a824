// Bad replays beyond the conversion table: flipped bits, declared sizes that miss the
// records, a 4 GiB body, a folder that takes no files.
#include "deck_folder_check.h"
#include "dialog_conversion.h"
#include "replay_builder.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const char REPLAY_NAME[] = "match.rep";

enum : uint32_t {
    HEADER_SIZE = 32,
    LEAD_AND_OPTIONS_SIZE = 80 + 16,
    TURNS_BYTES = 20000,
};

// The conversion left the deck files of the first `count` records, each the true one.
void ExpectTrueDecks(const ScratchDir& dir, const std::vector<DeckCodes>& decks, size_t count) {
    std::vector<std::string> expectedNames = {REPLAY_NAME};
    for (size_t i = 0; i < count; i++) {
        std::string name = REPLAY_NAME + std::to_string(i + 1) + ".ydk";
        expectedNames.push_back(name);
        std::string text;
        ASSERT_TRUE(ReadFileText(dir.File(name), &text)) << name;
        EXPECT_EQ(text, ExpectedDeckText(decks[i])) << name;
    }
    EXPECT_EQ(dir.Names(), expectedNames);
}

// Where a flip lands in the compressed stream, as a fraction of its length: the records
// are the first few hundred bytes of a body with TURNS_BYTES of turns after them.
struct FlipCase {
    const char* name;
    Encoder encoder;
    double at; // fraction of the stream's length; 0 is its first byte
    uint8_t bit;
    bool afterRecords; // the decks decode before the flip is reached
};

void PrintTo(const FlipCase& c, std::ostream* out) {
    *out << c.name;
}

const FlipCase FLIP_CASES[] = {
    {"first_byte_sdk", ENCODER_SDK, 0.0, 0x01, false},
    {"range_coder_start_sdk", ENCODER_SDK, 0.0005, 0x80, false},
    {"range_coder_start_liblzma", ENCODER_LIBLZMA, 0.0005, 0x01, false},
    {"in_the_records_sdk", ENCODER_SDK, 0.02, 0x10, false},
    {"in_the_records_liblzma", ENCODER_LIBLZMA, 0.03, 0x04, false},
    {"middle_of_the_turns_sdk", ENCODER_SDK, 0.5, 0x02, true},
    {"middle_of_the_turns_liblzma", ENCODER_LIBLZMA, 0.5, 0x40, true},
    {"last_byte_sdk", ENCODER_SDK, 1.0, 0x80, true},
    {"last_byte_liblzma", ENCODER_LIBLZMA, 1.0, 0x01, true},
};

class FlippedBit : public testing::TestWithParam<FlipCase> {};

TEST_P(FlippedBit, ShowsTheFailureAtMostOnceAndWritesOnlyWellFormedDecks) {
    const FlipCase& c = GetParam();
    ReplayDescription d;
    d.encoder = c.encoder;
    d.turnsBytes = TURNS_BYTES;
    std::vector<uint8_t> replay = BuildReplay(d);
    size_t streamSize = replay.size() - HEADER_SIZE;
    size_t position = HEADER_SIZE + size_t(c.at * double(streamSize - 1));
    replay[position] ^= c.bit;

    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File(REPLAY_NAME), replay));
    int failures = ConvertAndCountFailures(dir.File(REPLAY_NAME));

    EXPECT_LE(failures, 1);
    EXPECT_TRUE(CheckDeckFolder(dir.path().c_str(), REPLAY_NAME));
    if (c.afterRecords) {
        ExpectTrueDecks(dir, DecksOf(d), DecksOf(d).size());
    }
    if (c.at == 0.0) {
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{REPLAY_NAME});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlippedBit, testing::ValuesIn(FLIP_CASES),
                         [](const testing::TestParamInfo<FlipCase>& info) {
                             return std::string(info.param.name);
                         });

// A declared body size that ends somewhere in or after four small records, each of 8 + 4 × 5
// bytes: the records that end within it are written, the rest are not.
struct DeclaredCase {
    const char* name;
    Encoder encoder;
    uint32_t bodySize;
    size_t deckFiles;
};

void PrintTo(const DeclaredCase& c, std::ostream* out) {
    *out << c.name;
}

const uint32_t RECORD_SIZE = 8 + 4 * 5;

const DeclaredCase DECLARED_CASES[] = {
    {"inside_the_first_record", ENCODER_SDK, LEAD_AND_OPTIONS_SIZE + RECORD_SIZE - 1, 0},
    {"at_the_end_of_the_first_record", ENCODER_SDK, LEAD_AND_OPTIONS_SIZE + RECORD_SIZE, 1},
    {"inside_the_fourth_record", ENCODER_LIBLZMA, LEAD_AND_OPTIONS_SIZE + 4 * RECORD_SIZE - 4, 3},
    {"at_the_end_of_the_records", ENCODER_SDK, LEAD_AND_OPTIONS_SIZE + 4 * RECORD_SIZE, 4},
    {"at_the_end_of_the_records_liblzma", ENCODER_LIBLZMA, LEAD_AND_OPTIONS_SIZE + 4 * RECORD_SIZE,
     4},
};

class DeclaredBodySize : public testing::TestWithParam<DeclaredCase> {};

TEST_P(DeclaredBodySize, SmallerThanTheBodyWritesTheRecordsWithinIt) {
    const DeclaredCase& c = GetParam();
    ReplayDescription d;
    d.encoder = c.encoder;
    d.options = 0x20;
    for (uint32_t i = 0; i < 4; i++) {
        d.decks.push_back(RealisticDeck(4, 1, 30 + i));
    }
    d.turnsBytes = 500;
    d.declareBodySize = true;
    d.declaredBodyBytes = c.bodySize;

    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File(REPLAY_NAME), BuildReplay(d)));
    // The output is full before the stream ends: that is a success.
    EXPECT_EQ(ConvertAndCountFailures(dir.File(REPLAY_NAME)), 0);
    ExpectTrueDecks(dir, d.decks, c.deckFiles);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeclaredBodySize, testing::ValuesIn(DECLARED_CASES),
                         [](const testing::TestParamInfo<DeclaredCase>& info) {
                             return std::string(info.param.name);
                         });

// A 64-bit process gets the 4 GiB body buffer; only the bytes decoded are touched. Without
// an end marker the decoder runs on to the end of the file and the input runs out: the
// failure is shown, and the decks, which decoded, are written.
TEST(HugeBodySize, DeclaredAs0xFFFFFFFFDecodesWhatTheStreamHolds) {
    for (Encoder encoder : {ENCODER_SDK, ENCODER_LIBLZMA}) {
        SCOPED_TRACE(EncoderName(encoder));
        ReplayDescription d;
        d.encoder = encoder;
        d.declareBodySize = true;
        d.declaredBodyBytes = 0xFFFFFFFF;
        ScratchDir dir;
        ASSERT_TRUE(WriteFileBytes(dir.File(REPLAY_NAME), BuildReplay(d)));
        EXPECT_EQ(ConvertAndCountFailures(dir.File(REPLAY_NAME)), encoder == ENCODER_SDK ? 1 : 0);
        ExpectTrueDecks(dir, DecksOf(d), 2);
    }
}

// Makes `folder` take no new files, for root too where the file system allows it.
void LockFolder(const std::string& folder, bool locked) {
    chmod(folder.c_str(), locked ? 0555 : 0755);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    int flags;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = locked ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) {
        close(fd);
    }
}

bool CanCreateIn(const std::string& folder) {
    std::string probe = folder + "/probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

TEST(LockedFolder, WritesNothingAndShowsNothing) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File(REPLAY_NAME), BuildReplay(ReplayDescription())));
    LockFolder(dir.path(), true);
    if (CanCreateIn(dir.path())) {
        LockFolder(dir.path(), false);
        GTEST_SKIP() << "no way here to keep this user from creating files in a folder";
    }
    int failures = ConvertAndCountFailures(dir.File(REPLAY_NAME));
    LockFolder(dir.path(), false);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{REPLAY_NAME});
}

} // namespace
