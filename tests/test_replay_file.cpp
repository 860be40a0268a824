// Reading a replay: what the decoder is offered, and where the deck records lie.
#include "little_endian.h"
#include "lzma_uncompress.h"
#include "replay_file.h"
#include "scratch_dir.h"
#include "task_memory.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// A decoder in place of the real one: it records what it is offered and answers as told.
struct RecordedCall {
    // The bytes are copied out, so a test can compare them after the call has returned and the
    // caller's buffers have changed.
    std::vector<uint8_t> input;
    size_t outputLength = 0;
    uint8_t props[5] = {};
    size_t propsSize = 0;
};

// Overwritten by each call, so after several tries it holds only the last one.
RecordedCall lastCall;
int answer = LZMA_UNCOMPRESS_OK;
// Must not exceed the output offered, since that many bytes are written to `dest`.
size_t producedAnswer = 0;
// A stream with this many good bytes: an output of up to that many fills and succeeds; a
// larger one gets `answer`, with `producedAnswer` reported.
size_t goodBytes = 0;
int calls = 0;

} // namespace

extern "C" int LZMA_UNCOMPRESS_CALL LzmaUncompress(unsigned char* dest, size_t* destLen,
                                                   const unsigned char* src, size_t* srcLen,
                                                   const unsigned char* props, size_t propsSize) {
    lastCall.input.assign(src, src + *srcLen);
    lastCall.outputLength = *destLen;
    memcpy(lastCall.props, props, sizeof lastCall.props);
    lastCall.propsSize = propsSize;
    calls++;
    // Success leaves `*destLen` alone, so the whole request counts as produced. With `goodBytes`
    // 0, any request above zero bytes goes on to `answer`.
    if (*destLen <= goodBytes) {
        memset(dest, 0x5A, *destLen);
        return LZMA_UNCOMPRESS_OK;
    }
    // Only the reported bytes are written, even when more are good. With 120 good and 0 reported,
    // this call leaves the body untouched, and only a later try of at most 120 bytes can fill it.
    memset(dest, 0x5A, producedAnswer);
    *destLen = producedAnswer;
    return answer;
}

namespace {

// The 32 zero bytes after the file keep a whole header addressable even for an empty file, so a
// test can store a body size at offset 16 whatever the length.
std::vector<uint8_t> LoadBuffer(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> buffer(file);
    buffer.resize(file.size() + 32, 0);
    return buffer;
}

// The decoder sees the file's own bytes after the header and never the zero tail.
TEST(UnpackReplayBody, OffersOnlyTheFileBytesAfterTheHeader) {
    // The lengths lie on both sides of the 32-byte header: 40 leaves eight bytes for the decoder,
    // 33 leaves one, and the others leave none.
    for (size_t length : {size_t(40), size_t(33), size_t(32), size_t(20), size_t(0)}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        std::vector<uint8_t> file(length);
        for (size_t i = 0; i < file.size(); i++) {
            // The values run from 0x80 to at most 0xA7 and are never zero, so a byte of the zero
            // tail offered by mistake would show in the comparison.
            file[i] = uint8_t(0x80 + i);
        }
        std::vector<uint8_t> buffer = LoadBuffer(file);
        StoreWord32(&buffer[16], 1000);
        // No good bytes sends the 1000-byte request to `answer`, here a success that reports 700,
        // as a stream does whose end marker comes before the declared size.
        goodBytes = 0;
        answer = LZMA_UNCOMPRESS_OK;
        producedAnswer = 700;
        // Cleared for each length, so a length that never reaches the decoder fails the checks
        // instead of passing on the previous call's record.
        lastCall = RecordedCall();

        ReplayHeader header;
        UnpackedBody unpacked =
            UnpackReplayBody(buffer.data(), uint32_t(length), NO_BODY_LIMIT, &header);
        ASSERT_NE(unpacked.body, nullptr);
        TaskFree(unpacked.body);

        std::vector<uint8_t> expectedInput;
        // Without this guard, `file.begin() + 32` would point past the end of the shorter files.
        if (length > 32) {
            expectedInput.assign(file.begin() + 32, file.end());
        }
        EXPECT_EQ(lastCall.input, expectedInput);
        EXPECT_EQ(lastCall.outputLength, 1000u);
        EXPECT_EQ(lastCall.propsSize, 5u);
        EXPECT_EQ(0, memcmp(lastCall.props, &buffer[24], 5));
        EXPECT_EQ(unpacked.declaredBodyBytes, 1000u);
        EXPECT_EQ(unpacked.unpackedBodyBytes, 700u) << "an end marker came first";
        // Whole follows the decoder's success and not the count: 700 of 1000 bytes is still whole.
        EXPECT_EQ(unpacked.whole, 1);
        EXPECT_EQ(LoadWord32(header.bodySize), 700u) << "the header copy holds the produced count";
        EXPECT_EQ(0, memcmp(header.unused0, buffer.data(), 16));
    }
}

// Whether the unpacking failed, with the good bytes, shown nowhere; after a failure the body
// still holds what was produced.
TEST(UnpackReplayBody, ReportsAFailureWithTheGoodBytesWithoutShowingIt) {
    std::vector<uint8_t> buffer = LoadBuffer(std::vector<uint8_t>(64, 0));
    StoreWord32(&buffer[16], 300);
    // The first row reports 0 of its 120 good bytes, so the count must come from further tries;
    // the second reports all 120 itself. In the third, 300 good bytes cover the 300 declared, so
    // the call succeeds and its `answer` is never returned.
    const struct {
        int answer;
        size_t good;
        size_t produced;
        int whole;
    } cases[] = {
        {LZMA_UNCOMPRESS_DATA_ERROR, 120, 0, 0},
        {LZMA_UNCOMPRESS_INPUT_EOF, 120, 120, 0},
        {LZMA_UNCOMPRESS_DATA_ERROR, 300, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.good << " good bytes of 300, answer " << c.answer);
        answer = c.answer;
        goodBytes = c.good;
        producedAnswer = c.produced;
        ReplayHeader header;
        UnpackedBody unpacked;
        std::string said = CaptureStderr(
            [&] { unpacked = UnpackReplayBody(buffer.data(), 64, NO_BODY_LIMIT, &header); });
        ASSERT_NE(unpacked.body, nullptr);
        // The last good byte, at index 119 or 299. Every row needs at least one good byte for this
        // index to be valid.
        EXPECT_EQ(unpacked.body[c.good - 1], 0x5A);
        TaskFree(unpacked.body);
        EXPECT_EQ(unpacked.whole, c.whole);
        EXPECT_EQ(unpacked.unpackedBodyBytes, c.good);
        EXPECT_EQ(LoadWord32(header.bodySize), c.good);
        EXPECT_EQ(said, "");
    }
}

// The bisection's tries: one byte past what the decoding produced, then at most 32 halvings of
// a 4 GiB body; a decoding that stopped at its last good byte (as one that ran out of input
// does) is settled by the first try.
TEST(UnpackReplayBody, AfterAFailureCountsTheGoodBytesThatTheDecoderUnderreports) {
    std::vector<uint8_t> buffer = LoadBuffer(std::vector<uint8_t>(64, 0));
    for (uint32_t bodySize : {1u, 2u, 1000u, 0xFFFFFFFFu}) {
        // For the bodies of 1 and 2 bytes the last value repeats an earlier one, which only runs
        // the same case again.
        for (size_t good : {size_t(0), size_t(1), size_t(421), size_t(bodySize) - 1}) {
            for (int underreported : {1, 0}) {
                if (good >= bodySize || good > 5000) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << bodySize << " declared, " << good << " good, "
                                                << (underreported ? "0" : "all") << " reported");
                StoreWord32(&buffer[16], bodySize);
                goodBytes = good;
                answer = LZMA_UNCOMPRESS_DATA_ERROR;
                producedAnswer = underreported ? 0 : good;
                calls = 0;
                ReplayHeader header;
                UnpackedBody unpacked = UnpackReplayBody(buffer.data(), 64, NO_BODY_LIMIT, &header);
                if (bodySize == 0xFFFFFFFFu && !unpacked.body) {
                    continue; // no 4 GiB to be had here
                }
                ASSERT_NE(unpacked.body, nullptr);
                TaskFree(unpacked.body);
                EXPECT_EQ(unpacked.whole, 0);
                EXPECT_EQ(unpacked.unpackedBodyBytes, good);
                EXPECT_EQ(LoadWord32(header.bodySize), good);
                if (underreported) {
                    // One first decoding, one try just past the produced count and 32 halvings
                    // make 34.
                    EXPECT_LE(calls, 34);
                } else {
                    // With 421 of 1000 good, the first decoding stops at 421 and a failed try of
                    // 422 settles it: two calls. With 999 of 1000, a try of 1000 would only repeat
                    // the first decoding, so one call is enough.
                    EXPECT_EQ(calls, good + 1 < bodySize ? 2 : 1);
                }
            }
        }
    }
}

struct LocateCase {
    const char* name;
    uint32_t flags;
    uint32_t options;
    uint32_t bodyLength;
    uint32_t count; // 0: the options word lies outside
    uint32_t firstOffset;
};

void PrintTo(const LocateCase& c, std::ostream* out) {
    *out << c.name;
}

// The records start 16 bytes after a leading block of 80 or 160 bytes, at 96 or 176, and the
// options word is the last four of those 16. A body of 96 bytes therefore just holds the word and
// one of 95 does not. The row `other_bits` sets every bit except the two that matter.
const LocateCase LOCATE_CASES[] = {
    {"plain", 0, 0, 400, 2, 96},
    {"wide_lead", 0x2, 0, 400, 2, 176},
    {"four_decks", 0, 0x20, 400, 4, 96},
    {"wide_lead_four_decks", 0x2, 0x20, 400, 4, 176},
    {"other_bits", ~0x2u, ~0x20u, 400, 2, 96},
    {"body_just_holds_options", 0, 0x20, 96, 4, 96},
    {"body_ends_in_options", 0, 0x20, 95, 0, 0},
    {"wide_body_ends_in_options", 0x2, 0, 175, 0, 0},
    {"empty_body", 0, 0, 0, 0, 0},
};

class LocateDeckRecordsTable : public testing::TestWithParam<LocateCase> {};

TEST_P(LocateDeckRecordsTable, ReadsTheOptionsAfterTheLeadingBlock) {
    const LocateCase& c = GetParam();
    // The 0xFF filling has bit 0x20 set, so an options word read from the wrong place would give
    // four decks where `plain` expects two. The vector keeps 400 bytes whatever `bodyLength` says,
    // so the store below stays in range.
    std::vector<uint8_t> body(400, 0xFF);
    uint32_t lead = (c.flags & 0x2) ? 160 : 80;
    StoreWord32(&body[lead + 12], c.options);
    uint32_t first = 0;
    EXPECT_EQ(LocateDeckRecords(body.data(), c.bodyLength, c.flags, &first), c.count);
    if (c.count) {
        EXPECT_EQ(first, c.firstOffset);
    }
}

// The last argument names each case after its row; gtest accepts only letters, digits and
// underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Cases, LocateDeckRecordsTable, testing::ValuesIn(LOCATE_CASES),
                         [](const testing::TestParamInfo<LocateCase>& info) {
                             return std::string(info.param.name);
                         });

struct RecordCase {
    const char* name;
    std::vector<uint32_t> words; // the body from the record on
    uint32_t cut;                // bytes of the body kept, from the end of `words`
    uint32_t size;               // 0: does not lie wholly within
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

// A record takes 8 bytes for its two counts and 4 for each code, so three main and one extra code
// make 24. The huge counts are chosen to wrap in 32 bits: 0x40000000 times 4 becomes 0, which
// would make that record look like one of 8 bytes.
const RecordCase RECORD_CASES[] = {
    {"three_main_one_extra", {3, 11, 12, 13, 1, 21}, 0, 24},
    {"empty", {0, 0}, 0, 8},
    {"ends_at_the_body_end", {1, 5, 1, 6}, 0, 16},
    {"one_byte_short", {1, 5, 1, 6}, 1, 0},
    {"no_extra_count", {2, 5, 6}, 0, 0},
    {"main_count_0x3FFFFFFF", {0x3FFFFFFF, 1, 2, 3}, 0, 0},
    {"main_count_0xFFFFFFFF", {0xFFFFFFFF, 1, 2, 3}, 0, 0},
    {"extra_count_0xFFFFFFFF", {1, 5, 0xFFFFFFFF, 1}, 0, 0},
    {"extra_count_0x40000000", {0, 0x40000000, 1, 2}, 0, 0},
};

class ReadDeckRecordTable : public testing::TestWithParam<RecordCase> {};

TEST_P(ReadDeckRecordTable, MeasuresWithinTheBody) {
    const RecordCase& c = GetParam();
    const uint32_t at = 96;
    std::vector<uint8_t> body(at + 4 * c.words.size(), 0);
    for (size_t i = 0; i < c.words.size(); i++) {
        StoreWord32(&body[at + 4 * i], c.words[i]);
    }
    // The cut shortens only the length passed on: `one_byte_short` claims 111 of its 112 bytes.
    uint32_t length = uint32_t(body.size()) - c.cut;
    DeckRecord record;
    uint32_t size = ReadDeckRecord(body.data(), length, at, &record);
    EXPECT_EQ(size, c.size);
    // The counts may index `words` only once the record is known to fit; a main count of
    // 0xFFFFFFFF would lead far outside it.
    if (size) {
        EXPECT_EQ(record.mainCount, c.words[0]);
        // The codes are not copied: the record points into the body, which must outlive it.
        EXPECT_EQ(record.mainCodes, body.data() + at + 4);
        EXPECT_EQ(record.extraCount, c.words[1 + c.words[0]]);
        EXPECT_EQ(record.extraCodes, body.data() + at + 8 + 4 * c.words[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDeckRecordTable, testing::ValuesIn(RECORD_CASES),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReadDeckRecord, OffsetPastTheBodyIsOutside) {
    std::vector<uint8_t> body(16, 0);
    DeckRecord record;
    EXPECT_EQ(ReadDeckRecord(body.data(), 16, 16, &record), 0u);
    // Adding even the 8 bytes of an empty record to this offset wraps to 7 in 32 bits, which would
    // seem to lie inside the body.
    EXPECT_EQ(ReadDeckRecord(body.data(), 16, 0xFFFFFFFF, &record), 0u);
}

} // namespace
