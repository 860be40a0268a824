// The decoders' own memory: a decoding that gets none is out of memory to the end, never bad
// data, and what a decoding takes stays within what the worst case counts for it.
#include "fake_decoder_memory.h"
#include "load_buffer.h"
#include "lzma_good_bytes.h"
#include "replay_builder.h"
#include "replay_report.h"
#include "task_memory.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct MemoryCase {
    const char* name;
    ReplayDescription description;
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

ReplayDescription Context(int lc, int lp) {
    ReplayDescription d;
    d.lzma.lc = lc;
    d.lzma.lp = lp;
    return d;
}

// Cut after its decks, so that the bisection's decodings run too.
ReplayDescription Damaged() {
    ReplayDescription d;
    d.turnsBytes = 20000;
    return CutStream(d, 1500);
}

const MemoryCase CASES[] = {
    {"good", ReplayDescription()},
    {"no_literal_context", Context(0, 0)},
    {"four_context_bits", Context(2, 2)},
#if !DECODER_IS_LIBLZMA
    // liblzma takes at most four bits of context in all.
    {"widest_context", Context(8, 4)},
#endif
    {"damaged", Damaged()},
    {"four_decks_damaged",
     [] {
         ReplayDescription d = Damaged();
         d.options = 0x20;
         return d;
     }()},
};

struct Read {
    ReplayReport report;
    uint8_t* body;
};

Read ReadUnder(const std::vector<uint8_t>& file, uint32_t maxBodySize) {
    uint8_t* loadBuffer = NewLoadBuffer(uint32_t(file.size()));
    memcpy(loadBuffer, file.data(), file.size());
    Read read;
    read.body = ReadReplay(loadBuffer, uint32_t(file.size()), maxBodySize, &read.report);
    FreeLoadBuffer(loadBuffer);
    return read;
}

class DecoderMemoryFaults : public testing::TestWithParam<MemoryCase> {};

// Every allocation from the k-th on refused, for each k that a decoding without faults
// reaches: the replay reads as it does without faults, or is too large for want of memory.
TEST_P(DecoderMemoryFaults, AreTooLargeNeverBadData) {
    std::vector<uint8_t> file = BuildReplay(GetParam().description);
    const uint32_t limits[] = {NO_BODY_LIMIT, 1000};
    for (uint32_t limit : limits) {
        ResetDecoderMemory();
        Read clean = ReadUnder(file, limit);
        int calls = DecoderMemory().calls;
        ASSERT_GT(calls, 0);
        for (int failFrom = 0; failFrom <= calls; failFrom++) {
            SCOPED_TRACE("limit " + std::to_string(limit) + ", refused from allocation " +
                         std::to_string(failFrom));
            ResetDecoderMemory();
            DecoderMemory().failFrom = failFrom;
            Read read = ReadUnder(file, limit);
            EXPECT_EQ(DecoderMemory().live, 0) << "every table returned";
            if (read.report.outcome == REPLAY_TOO_LARGE &&
                clean.report.outcome != REPLAY_TOO_LARGE) {
                EXPECT_EQ(read.report.tooLarge, TOO_LARGE_NO_DECODER_MEMORY);
                EXPECT_EQ(read.body, nullptr);
                EXPECT_EQ(read.report.deckCount, 0u);
            } else {
                EXPECT_STREQ(ReplayOutcomeWord(read.report.outcome),
                             ReplayOutcomeWord(clean.report.outcome));
                EXPECT_EQ(read.report.unpackedBodyBytes, clean.report.unpackedBodyBytes);
                EXPECT_EQ(read.report.deckCount, clean.report.deckCount);
            }
            if (failFrom == 0) {
                EXPECT_STREQ(TooLargeReasonWord(read.report.tooLarge),
                             clean.report.outcome == REPLAY_TOO_LARGE &&
                                     clean.report.tooLarge == TOO_LARGE_OVER_LIMIT
                                 ? "body-limit"
                                 : "decoder-memory");
            }
            if (read.body) {
                TaskFree(read.body);
            }
        }
        if (clean.body) {
            TaskFree(clean.body);
        }
    }
}

// The most the decoder holds at once, through the whole decoding and any bisection after it.
TEST_P(DecoderMemoryFaults, PeakIsWithinItsCount) {
    std::vector<uint8_t> file = BuildReplay(GetParam().description);
    ReplayHeader header;
    memcpy(&header, file.data(), sizeof header);
    uint32_t declared = uint32_t(BuildReplayBody(GetParam().description).size());
    ResetDecoderMemory();
    Read read = ReadUnder(file, NO_BODY_LIMIT);
    ASSERT_NE(read.body, nullptr);
    EXPECT_GT(DecoderMemory().peak, 0u);
    EXPECT_LE(DecoderMemory().peak, LzmaUncompressGoodMemory(header.lzmaProps, declared));
    TaskFree(read.body);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderMemoryFaults, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<MemoryCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
