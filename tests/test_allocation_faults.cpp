// The conversion when the task allocator gives no buffer, and its balance of buffers.
#include "dialog_conversion.h"
#include "fake_task_memory.h"
#include "replay_builder.h"
#include "replay_report.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Converts replays while a fake task allocator counts buffers and can refuse a chosen one. The
// fixture resets the allocator and writes a default replay as r.rep; a test then sets failAt to
// the index, from 0, of the allocation to refuse, and looks at the failures shown, the files left
// and the live count, which must end at 0. BufferBalance repeats the live check over good and
// damaged replays.
class AllocationFaults : public testing::Test {
  protected:
    void SetUp() override {
        ResetTaskMemory();
        ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(description)));
    }
    ScratchDir dir;
    ReplayDescription description;
};

TEST_F(AllocationFaults, NoBodyBufferShowsTheFailureAndWritesNothing) {
    TaskMemory().failAt = 0;
    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 1);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"r.rep"});
    EXPECT_EQ(TaskMemory().live, 0);
}

TEST_F(AllocationFaults, NoBodyBufferIsReportedAsTooLarge) {
    std::vector<uint8_t> loadBuffer = BuildReplay(description);
    // The length is taken before the buffer grows: the zero tail is there for ReadReplay but is
    // not part of the replay.
    uint32_t length = uint32_t(loadBuffer.size());
    loadBuffer.resize(length + LOAD_TAIL_SIZE, 0);
    TaskMemory().failAt = 0;
    ReplayReport report;
    EXPECT_EQ(ReadReplay(loadBuffer.data(), length, NO_BODY_LIMIT, &report), nullptr);
    EXPECT_EQ(report.outcome, REPLAY_TOO_LARGE);
    EXPECT_EQ(report.deckCount, 0u);
    EXPECT_EQ(TaskMemory().live, 0);
}

TEST_F(AllocationFaults, NoTextBufferSkipsThatDeckAndKeepsTheNumbers) {
    TaskMemory().failAt = 1; // the first deck's text
    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    // A deck's number comes from its place in the replay, not from the files written, so the
    // second deck is still r.rep2.ydk though there is no r.rep1.ydk.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"r.rep", "r.rep2.ydk"}));
    std::string text;
    ASSERT_TRUE(ReadFileText(dir.File("r.rep2.ydk"), &text));
    EXPECT_EQ(text, ExpectedDeckText(DecksOf(description)[1]));
    EXPECT_EQ(TaskMemory().live, 0);
}

TEST_F(AllocationFaults, BodyBufferHasTheDeclaredSize) {
    EXPECT_EQ(ConvertAndCountFailures(dir.File("r.rep")), 0);
    // One buffer for the body, then one text for each of the two decks. The assertion stops the
    // test before sizes[0] is read from an empty list.
    ASSERT_EQ(TaskMemory().sizes.size(), 3u);
    EXPECT_EQ(TaskMemory().sizes[0], BuildReplayBody(description).size());
    EXPECT_EQ(TaskMemory().live, 0);
}

struct BalanceCase {
    const char* name;
    ReplayDescription description;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const BalanceCase& c, std::ostream* out) {
    *out << c.name;
}

ReplayDescription Truncated() {
    ReplayDescription d;
    d.turnsBytes = 20000;
    return CutStream(d, 500);
}

// With 0x20 the replay has four decks instead of two, so more text buffers must be given back.
ReplayDescription FourDecks() {
    ReplayDescription d;
    d.options = 0x20;
    return d;
}

const BalanceCase BALANCE_CASES[] = {
    {"good", ReplayDescription()},
    {"four_decks", FourDecks()},
    {"truncated", Truncated()},
    {"corrupt", SetFirstStreamByte(ReplayDescription(), 1)},
};

class BufferBalance : public testing::TestWithParam<BalanceCase> {};

TEST_P(BufferBalance, EveryBufferIsReturned) {
    ResetTaskMemory();
    ScratchDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("r.rep"), BuildReplay(GetParam().description)));
    // The number of failures differs between the cases and is ignored here; only the balance of
    // buffers counts.
    ConvertAndCountFailures(dir.File("r.rep"));
    EXPECT_EQ(TaskMemory().live, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferBalance, testing::ValuesIn(BALANCE_CASES),
                         [](const testing::TestParamInfo<BalanceCase>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
