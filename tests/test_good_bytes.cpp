// LzmaUncompressGood over the SDK's decoder against LzmaUncompress and the bisection, on
// streams from both encoders cut, flipped and overwritten at many places.
#include "lzma_encoders.h"
#include "lzma_good_bytes.h"
#include "lzma_uncompress.h"
#include "replay_builder.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// What is done to the encoded stream at a place in it.
enum Damage {
    UNDAMAGED,
    CUT,            // the stream ends before the place
    FLIPPED_BIT,    // one bit of the byte at the place inverted
    GARBAGE_TAIL,   // the bytes from the place on replaced by noise
    GARBAGE_AFTER,  // noise after the stream's last byte
    BAD_PROPERTIES, // the lc/lp/pb byte out of range
};

const Damage DAMAGES[] = {UNDAMAGED, CUT, FLIPPED_BIT, GARBAGE_TAIL, GARBAGE_AFTER, BAD_PROPERTIES};

struct StreamCase {
    const char* name;
    Encoder encoder;
    LzmaSettings settings;
    uint32_t turnsBytes;
    uint32_t spreadPlaces; // places spread evenly over the stream
    int atEdges;           // also its first and last bytes
    int everyRoom;         // every room below, else only the body's size
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

const LzmaSettings USUAL;
const LzmaSettings SMALL_DICTIONARY = {3, 0, 2, 4096}; // matches bounded by it, not the output
const LzmaSettings NO_CONTEXT = {0, 0, 0, 1u << 16};
const LzmaSettings LC_LP_FOUR = {2, 2, 1, 1u << 16};   // the most liblzma takes
const LzmaSettings LC_LP_TWELVE = {8, 4, 4, 1u << 16}; // the SDK's most: a 6 MiB table

enum : uint32_t {
    KIB = 1024,
    // Several of the decoder's steps of 16 KiB at the usual settings.
    SEVERAL_STEPS = 64 * KIB,
};

const StreamCase CASES[] = {
    {"sdk_usual", ENCODER_SDK, USUAL, 8 * KIB, 24, 1, 1},
    {"liblzma_usual", ENCODER_LIBLZMA, USUAL, 8 * KIB, 24, 1, 1},
    {"sdk_small_dictionary", ENCODER_SDK, SMALL_DICTIONARY, 16 * KIB, 16, 1, 1},
    {"liblzma_small_dictionary", ENCODER_LIBLZMA, SMALL_DICTIONARY, 16 * KIB, 16, 1, 1},
    {"sdk_no_context", ENCODER_SDK, NO_CONTEXT, 8 * KIB, 16, 1, 1},
    {"sdk_lc_lp_four", ENCODER_SDK, LC_LP_FOUR, 8 * KIB, 16, 1, 1},
    {"liblzma_lc_lp_four", ENCODER_LIBLZMA, LC_LP_FOUR, 8 * KIB, 16, 1, 1},
    {"sdk_lc_lp_twelve", ENCODER_SDK, LC_LP_TWELVE, 4 * KIB, 2, 0, 0},
    {"sdk_several_steps", ENCODER_SDK, USUAL, SEVERAL_STEPS, 6, 1, 1},
    {"liblzma_several_steps", ENCODER_LIBLZMA, USUAL, SEVERAL_STEPS, 6, 1, 1},
};

const char* DamageName(Damage damage) {
    switch (damage) {
    case UNDAMAGED:
        return "undamaged";
    case CUT:
        return "cut";
    case FLIPPED_BIT:
        return "flipped bit";
    case GARBAGE_TAIL:
        return "garbage tail";
    case GARBAGE_AFTER:
        return "garbage after";
    case BAD_PROPERTIES:
        return "bad properties";
    }
    return "?";
}

std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// Places spread over a stream of `size` bytes, and the range coder's first bytes and the
// stream's last ones when `atEdges`.
std::vector<size_t> PlacesIn(size_t size, uint32_t spread, int atEdges) {
    std::vector<size_t> places;
    for (uint32_t i = 1; i <= spread; i++) {
        places.push_back(5 + (size - 5) * i / (spread + 1));
    }
    if (atEdges) {
        for (size_t place : {size_t(0), size_t(1), size_t(4), size_t(5), size_t(6), size - 20,
                             size - 5, size - 3, size - 2, size - 1}) {
            places.push_back(place);
        }
    }
    return places;
}

std::vector<uint8_t> Damaged(const std::vector<uint8_t>& data, Damage damage, size_t place) {
    std::vector<uint8_t> damaged = data;
    std::vector<uint8_t> noise = Noise(data.size() - place + 64, uint32_t(place));
    switch (damage) {
    case UNDAMAGED:
    case BAD_PROPERTIES:
        break;
    case CUT:
        damaged.resize(place);
        break;
    case FLIPPED_BIT:
        damaged[place] ^= uint8_t(1u << (place % 8));
        break;
    case GARBAGE_TAIL:
        std::copy(noise.begin(), noise.begin() + (data.size() - place), damaged.begin() + place);
        break;
    case GARBAGE_AFTER:
        damaged.insert(damaged.end(), noise.begin(), noise.begin() + 64);
        break;
    }
    return damaged;
}

// The answer of the SDK's decoder in one call, and the good count the bisection finds after it.
int DecodeAndBisect(uint8_t* dest, size_t room, const std::vector<uint8_t>& src,
                    const uint8_t* props, size_t* good) {
    size_t produced = room;
    size_t consumed = src.size();
    int result =
        LzmaUncompress(dest, &produced, src.data(), &consumed, props, LZMA_UNCOMPRESS_PROPS_SIZE);
    return CountGoodBytesByBisection(result, dest, produced, room, src.data(), src.size(), props,
                                     good);
}

// The same result and count as the bisection, the same bytes up to it, and, where nothing
// false came into the stream, the body's own bytes.
testing::AssertionResult AnswersAsTheBisection(const std::vector<uint8_t>& src,
                                               const uint8_t* props, size_t room,
                                               const std::vector<uint8_t>& body, int trueBytes) {
    // One byte more than the room, so that no buffer is empty.
    std::vector<uint8_t> expected(room + 1), got(room + 1);
    size_t expectedGood = 0;
    int expectedResult = DecodeAndBisect(expected.data(), room, src, props, &expectedGood);
    size_t good = room + 1;
    int result = LzmaUncompressGood(got.data(), room, src.data(), src.size(), props, &good);
    if (result != expectedResult || good != expectedGood) {
        return testing::AssertionFailure()
               << "result " << result << " with " << good << " good bytes, the bisection "
               << expectedResult << " with " << expectedGood;
    }
    if (!std::equal(got.begin(), got.begin() + good, expected.begin())) {
        return testing::AssertionFailure() << "other bytes than the bisection's";
    }
    size_t inBody = std::min(good, body.size());
    if (trueBytes && !std::equal(got.begin(), got.begin() + inBody, body.begin())) {
        return testing::AssertionFailure() << "other bytes than the body's";
    }
    return testing::AssertionSuccess();
}

class GoodBytes : public testing::TestWithParam<StreamCase> {};

TEST_P(GoodBytes, AsTheBisectionFindsThem) {
    const StreamCase& c = GetParam();
    ReplayDescription description;
    description.turnsBytes = c.turnsBytes;
    std::vector<uint8_t> body = BuildReplayBody(description);
    LzmaStream stream = EncodeLzma(c.encoder, body, c.settings);
    // Room for the body; or also for nothing, for half the body, and for more than the body,
    // where a stream without an end marker runs into its last bytes.
    std::vector<size_t> rooms = {body.size()};
    if (c.everyRoom) {
        rooms = {0, body.size() / 2, body.size(), body.size() + 4 * KIB};
    }
    for (Damage damage : DAMAGES) {
        int atPlaces = damage == CUT || damage == FLIPPED_BIT || damage == GARBAGE_TAIL;
        std::vector<size_t> places = atPlaces
                                         ? PlacesIn(stream.data.size(), c.spreadPlaces, c.atEdges)
                                         : std::vector<size_t>{0};
        uint8_t props[LZMA_UNCOMPRESS_PROPS_SIZE];
        std::copy(stream.props, stream.props + LZMA_UNCOMPRESS_PROPS_SIZE, props);
        if (damage == BAD_PROPERTIES) {
            props[0] = 225;
        }
        int trueBytes = damage != FLIPPED_BIT && damage != GARBAGE_TAIL;
        for (size_t place : places) {
            std::vector<uint8_t> src = Damaged(stream.data, damage, place);
            for (size_t room : rooms) {
                ASSERT_TRUE(AnswersAsTheBisection(src, props, room, body, trueBytes))
                    << DamageName(damage) << " at " << place << " of " << stream.data.size()
                    << ", room " << room << " for a body of " << body.size();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, GoodBytes, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

// Where the address space holds one probability table but not a second for the snapshot, the
// count comes from one decoding and the bisection: still the same answer. The child process
// runs with its address space capped, and every large block mapped apart from the heap.
TEST(GoodBytesMemory, WithoutRoomForASnapshotTheAnswerIsTheSame) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#endif
    const size_t TABLE_SIZE = (1846 + (0x300u << 12)) * 2; // the SDK's, at lc + lp = 12
    ReplayDescription description;
    description.turnsBytes = 16 * KIB;
    std::vector<uint8_t> body = BuildReplayBody(description);
    LzmaStream stream = EncodeLzma(ENCODER_SDK, body, LC_LP_TWELVE);
    for (size_t i = stream.data.size() / 2; i < stream.data.size(); i++) {
        stream.data[i] ^= 0x55;
    }
    std::vector<uint8_t> expected(body.size()), output(body.size());
    size_t expectedGood = 0;
    int expectedResult =
        DecodeAndBisect(expected.data(), body.size(), stream.data, stream.props, &expectedGood);
    ASSERT_NE(expectedResult, LZMA_UNCOMPRESS_OK);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        malloc_trim(0);
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) {
            _exit(3);
        }
        fclose(statm);
        rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + TABLE_SIZE * 3 / 2;
        struct rlimit limit = {cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        void* first = malloc(TABLE_SIZE);
        void* second = malloc(TABLE_SIZE);
        int onlyOne = first && !second;
        free(second);
        free(first);
        if (!onlyOne) {
            _exit(2);
        }
        size_t good = 0;
        int result = LzmaUncompressGood(output.data(), output.size(), stream.data.data(),
                                        stream.data.size(), stream.props, &good);
        _exit(result == expectedResult && good == expectedGood &&
                      std::equal(output.begin(), output.begin() + good, expected.begin())
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the cap did not hold one table and refuse a second";
}

} // namespace
