// The LzmaUncompress contract, one table run against each decoder implementation.
#include "lzma_encoders.h"
#include "lzma_uncompress.h"

#include "LzmaDec.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> SampleBody(size_t size) {
    std::vector<uint8_t> body(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; i++) {
        state = state * 1103515245 + 12345;
        // Mostly small values with runs, as replay bodies are: matches and literals both.
        body[i] = (i % 97 < 60) ? uint8_t(i % 7) : uint8_t(state >> 24);
    }
    return body;
}

// What is done to the encoded stream before it is decoded.
enum Change {
    UNCHANGED,
    TRUNCATE_HALF,      // the input runs out in the middle of the stream
    KEEP_FOUR_BYTES,    // shorter than the range coder's first five bytes
    FIRST_BYTE_NONZERO, // the range coder's first byte must be 0
    FIRST_SYMBOL_MATCH, // the first code word forces a match where nothing precedes it
    TRAILING_GARBAGE,   // bytes after the stream's end
    PROPS_BYTE_225,     // lc/lp/pb byte out of range
    HUGE_DICTIONARY,    // properties claim a 4 GiB dictionary
    DAMAGED_END_MARKER, // the last bytes, the end marker's, overwritten
};

// How much output is offered.
enum Room {
    ROOM_EXACT,  // the body's own size
    ROOM_HALF,   // less than the body: full before the stream ends
    ROOM_DOUBLE, // more than the body
    ROOM_NONE,   // zero bytes
};

enum Outcome {
    SUCCEEDS_WITH_BODY,    // OK, the whole body produced
    SUCCEEDS_WITH_HALF,    // OK, exactly the offered half produced
    SUCCEEDS_WITH_NOTHING, // OK, nothing produced
    FAILS_WITH_PREFIX,     // error, what was produced is a true prefix of the body
    FAILS,                 // error; produced bytes undefined
};

struct DecoderCase {
    const char* name;
    Encoder encoder;
    LzmaSettings settings;
    Change change;
    Room room;
    Outcome outcome;
    Outcome liblzmaOutcome; // where liblzma is known to differ
};

void PrintTo(const DecoderCase& c, std::ostream* out) {
    *out << c.name;
}

const LzmaSettings DEFAULT_LZMA;
const LzmaSettings WIDE_LITERALS = {4, 1, 2, 1u << 16}; // lc + lp = 5

const DecoderCase CASES[] = {
    {"output_full_before_stream_end", ENCODER_LIBLZMA, DEFAULT_LZMA, UNCHANGED, ROOM_HALF,
     SUCCEEDS_WITH_HALF, SUCCEEDS_WITH_HALF},
    {"output_full_without_end_marker", ENCODER_SDK, DEFAULT_LZMA, UNCHANGED, ROOM_EXACT,
     SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    {"end_marker_before_output_full", ENCODER_LIBLZMA, DEFAULT_LZMA, UNCHANGED, ROOM_DOUBLE,
     SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    {"end_marker_exactly_at_output_full", ENCODER_LIBLZMA, DEFAULT_LZMA, UNCHANGED, ROOM_EXACT,
     SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    {"input_runs_out_with_end_marker", ENCODER_LIBLZMA, DEFAULT_LZMA, TRUNCATE_HALF, ROOM_EXACT,
     FAILS_WITH_PREFIX, FAILS_WITH_PREFIX},
    {"input_runs_out_without_end_marker", ENCODER_SDK, DEFAULT_LZMA, TRUNCATE_HALF, ROOM_EXACT,
     FAILS_WITH_PREFIX, FAILS_WITH_PREFIX},
    {"no_end_marker_and_more_room_than_body", ENCODER_SDK, DEFAULT_LZMA, UNCHANGED, ROOM_DOUBLE,
     FAILS, FAILS},
    {"invalid_properties", ENCODER_SDK, DEFAULT_LZMA, PROPS_BYTE_225, ROOM_EXACT, FAILS, FAILS},
    {"corrupt_first_byte", ENCODER_SDK, DEFAULT_LZMA, FIRST_BYTE_NONZERO, ROOM_EXACT, FAILS, FAILS},
    {"corrupt_match_before_any_literal", ENCODER_LIBLZMA, DEFAULT_LZMA, FIRST_SYMBOL_MATCH,
     ROOM_EXACT, FAILS, FAILS},
    {"output_length_zero", ENCODER_SDK, DEFAULT_LZMA, UNCHANGED, ROOM_NONE, SUCCEEDS_WITH_NOTHING,
     SUCCEEDS_WITH_NOTHING},
    {"output_length_zero_short_input", ENCODER_SDK, DEFAULT_LZMA, KEEP_FOUR_BYTES, ROOM_NONE, FAILS,
     FAILS},
    {"output_length_zero_first_byte_nonzero", ENCODER_SDK, DEFAULT_LZMA, FIRST_BYTE_NONZERO,
     ROOM_NONE, FAILS, FAILS},
    {"output_length_zero_invalid_properties", ENCODER_SDK, DEFAULT_LZMA, PROPS_BYTE_225, ROOM_NONE,
     FAILS, FAILS},
    {"output_full_then_damaged_end_marker", ENCODER_LIBLZMA, DEFAULT_LZMA, DAMAGED_END_MARKER,
     ROOM_EXACT, SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    {"input_shorter_than_range_coder_init", ENCODER_SDK, DEFAULT_LZMA, KEEP_FOUR_BYTES, ROOM_EXACT,
     FAILS, FAILS},
    {"trailing_garbage_after_end_marker", ENCODER_LIBLZMA, DEFAULT_LZMA, TRAILING_GARBAGE,
     ROOM_DOUBLE, SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    {"trailing_garbage_after_full_output", ENCODER_SDK, DEFAULT_LZMA, TRAILING_GARBAGE, ROOM_EXACT,
     SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    {"dictionary_far_larger_than_body", ENCODER_LIBLZMA, DEFAULT_LZMA, HUGE_DICTIONARY, ROOM_DOUBLE,
     SUCCEEDS_WITH_BODY, SUCCEEDS_WITH_BODY},
    // Known difference: liblzma refuses lc + lp > 4, which the SDK's decoder takes.
    {"lc_plus_lp_above_four", ENCODER_SDK, WIDE_LITERALS, UNCHANGED, ROOM_EXACT, SUCCEEDS_WITH_BODY,
     FAILS},
};

const size_t BODY_SIZE = 20000;

void Apply(Change change, LzmaStream* stream) {
    switch (change) {
    case UNCHANGED:
        break;
    case TRUNCATE_HALF:
        stream->data.resize(stream->data.size() / 2);
        break;
    case KEEP_FOUR_BYTES:
        stream->data.resize(4);
        break;
    case FIRST_BYTE_NONZERO:
        stream->data[0] = 0x01;
        break;
    case FIRST_SYMBOL_MATCH:
        memset(&stream->data[1], 0xFF, 4);
        break;
    case TRAILING_GARBAGE:
        for (int i = 0; i < 64; i++) {
            stream->data.push_back(uint8_t(0xA5 ^ i));
        }
        break;
    case PROPS_BYTE_225:
        stream->props[0] = 225;
        break;
    case HUGE_DICTIONARY:
        memset(stream->props + 1, 0xFF, 4);
        break;
    case DAMAGED_END_MARKER:
        memset(&stream->data[stream->data.size() - 3], 0xFF, 3);
        break;
    }
}

size_t RoomFor(Room room) {
    switch (room) {
    case ROOM_EXACT:
        return BODY_SIZE;
    case ROOM_HALF:
        return BODY_SIZE / 2;
    case ROOM_DOUBLE:
        return BODY_SIZE * 2;
    case ROOM_NONE:
        return 0;
    }
    return 0;
}

class DecoderContract : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderContract, AnswersAsTheSdkDoes) {
    const DecoderCase& c = GetParam();
    std::vector<uint8_t> body = SampleBody(BODY_SIZE);
    LzmaStream stream = EncodeLzma(c.encoder, body, c.settings);
    Apply(c.change, &stream);

    const uint8_t GUARD = 0xEE;
    size_t room = RoomFor(c.room);
    std::vector<uint8_t> output(room + 16, GUARD);
    size_t produced = room;
    size_t consumed = stream.data.size();
    int result = LzmaUncompress(output.data(), &produced, stream.data.data(), &consumed,
                                stream.props, sizeof stream.props);

    Outcome outcome = DECODER_IS_LIBLZMA ? c.liblzmaOutcome : c.outcome;
    SCOPED_TRACE(testing::Message() << "result " << result << ", produced " << produced);
    // A success leaves the output after the produced bytes as it was; nothing ever writes
    // past the room offered.
    size_t untouched = result == LZMA_UNCOMPRESS_OK ? std::min(produced, room) : room;
    for (size_t i = untouched; i < output.size(); i++) {
        ASSERT_EQ(output[i], GUARD) << "wrote at " << i;
    }
    switch (outcome) {
    case SUCCEEDS_WITH_BODY:
        EXPECT_EQ(result, LZMA_UNCOMPRESS_OK);
        ASSERT_EQ(produced, body.size());
        EXPECT_TRUE(std::equal(body.begin(), body.end(), output.begin()));
        break;
    case SUCCEEDS_WITH_HALF:
        EXPECT_EQ(result, LZMA_UNCOMPRESS_OK);
        ASSERT_EQ(produced, room);
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + room, body.begin()));
        break;
    case SUCCEEDS_WITH_NOTHING:
        EXPECT_EQ(result, LZMA_UNCOMPRESS_OK);
        EXPECT_EQ(produced, 0u);
        break;
    case FAILS_WITH_PREFIX:
        EXPECT_NE(result, LZMA_UNCOMPRESS_OK);
        EXPECT_GT(produced, 0u);
        ASSERT_LT(produced, body.size());
        EXPECT_TRUE(std::equal(output.begin(), output.begin() + produced, body.begin()));
        break;
    case FAILS:
        EXPECT_NE(result, LZMA_UNCOMPRESS_OK);
        EXPECT_LE(produced, room);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderContract, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<DecoderCase>& info) {
                             return std::string(info.param.name);
                         });

// The SDK's own decoder, called as its LzmaLib calls it: the reference for every answer.
int SdkReference(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen,
                 const uint8_t* props) {
    ISzAlloc allocator = {[](void*, size_t size) { return malloc(size); },
                          [](void*, void* address) { free(address); }};
    ELzmaStatus status;
    return LzmaDecode(dest, destLen, src, srcLen, props, 5, LZMA_FINISH_ANY, &status, &allocator);
}

// Streams cut at every length, with room for the whole body and for half of it. Known
// difference: where the input runs out, liblzma may decode one more symbol (a literal or a
// match of up to 273 bytes) from the last bytes than the SDK's decoder, which asks for one
// byte more before it takes the last symbol; when that symbol fills the output, liblzma
// succeeds where the SDK's decoder reports that the input ran out.
TEST(AgainstTheSdk, CutStreamsGetTheSameAnswers) {
    const size_t MATCH_LENGTH_MAX = 273;
    std::vector<uint8_t> body = SampleBody(3000);
    for (Encoder encoder : {ENCODER_SDK, ENCODER_LIBLZMA}) {
        LzmaStream stream = EncodeLzma(encoder, body);
        for (size_t room : {body.size(), body.size() / 2}) {
            for (size_t cut = 0; cut <= stream.data.size(); cut++) {
                SCOPED_TRACE(testing::Message()
                             << EncoderName(encoder) << " room " << room << " cut " << cut);
                std::vector<uint8_t> ours(room), theirs(room);
                size_t ourLength = room, theirLength = room;
                size_t ourInput = cut, theirInput = cut;
                int ourResult = LzmaUncompress(ours.data(), &ourLength, stream.data.data(),
                                               &ourInput, stream.props, 5);
                int theirResult = SdkReference(theirs.data(), &theirLength, stream.data.data(),
                                               &theirInput, stream.props);
                ASSERT_TRUE(std::equal(ours.begin(), ours.begin() + ourLength, body.begin()));
                bool same =
                    ourResult == LZMA_UNCOMPRESS_OK ? theirResult == SZ_OK : theirResult != SZ_OK;
                if (!DECODER_IS_LIBLZMA || (same && ourResult == LZMA_UNCOMPRESS_OK)) {
                    ASSERT_TRUE(same);
                    ASSERT_EQ(ourLength, theirLength);
                    continue;
                }
                // That one more symbol may be the one that fills the output.
                ASSERT_TRUE(same || (ourResult == LZMA_UNCOMPRESS_OK && ourLength == room));
                ASSERT_GE(ourLength, theirLength);
                ASSERT_LE(ourLength, theirLength + MATCH_LENGTH_MAX);
            }
        }
    }
}

// A property block may claim a 4 GiB dictionary; decoding a small body must still fit in
// little memory. The child process runs with its address space capped.
TEST(DecoderMemory, HugeClaimedDictionaryCostsLittle) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
    std::vector<uint8_t> body = SampleBody(BODY_SIZE);
    LzmaStream stream = EncodeLzma(ENCODER_LIBLZMA, body);
    Apply(HUGE_DICTIONARY, &stream);
    std::vector<uint8_t> output(BODY_SIZE);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) {
            _exit(3);
        }
        fclose(statm);
        rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (64u << 20);
        struct rlimit limit = {cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        size_t produced = output.size();
        size_t consumed = stream.data.size();
        int result = LzmaUncompress(output.data(), &produced, stream.data.data(), &consumed,
                                    stream.props, sizeof stream.props);
        _exit(result == LZMA_UNCOMPRESS_OK && produced == body.size() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
