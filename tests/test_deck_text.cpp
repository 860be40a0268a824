// The deck text of one record, and the buffer it is built in.
#include "deck_text.h"
#include "fake_task_memory.h"
#include "little_endian.h"
#include "task_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the deck text built from a record of main and extra codes, and the size of the one buffer
// it is built in. Codes are stored as consecutive four-byte words, and the record points straight
// at those bytes, so they must outlive the build call. A fake task memory logs each allocation's
// size and the blocks still live, so it has to be reset before a test counts them.
struct Words {
    std::vector<uint8_t> bytes;
    explicit Words(const std::vector<uint32_t>& values) : bytes(4 * values.size()) {
        for (size_t i = 0; i < values.size(); i++) {
            StoreWord32(&bytes[4 * i], values[i]);
        }
    }
};

std::string TextOf(const std::vector<uint32_t>& main, const std::vector<uint32_t>& extra) {
    Words mainWords(main), extraWords(extra);
    DeckRecord record = {uint32_t(main.size()), mainWords.bytes.data(), uint32_t(extra.size()),
                         extraWords.bytes.data()};
    // The caller owns the returned text, so it is copied into a string before TaskFree releases
    // it.
    char* text = BuildDeckText(&record);
    // A null result is recorded without stopping, hence the null checks below: a std::string can't
    // be built from null.
    EXPECT_NE(text, nullptr);
    std::string copy = text ? text : "";
    if (text) {
        TaskFree(text);
    }
    return copy;
}

std::string Lines(const std::vector<uint32_t>& codes) {
    std::string lines;
    for (uint32_t code : codes) {
        lines += std::to_string(code) + "\r\n";
    }
    return lines;
}

struct SizeCase {
    const char* name;
    uint32_t tenDigitCodes;
    uint32_t bufferSize;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

// 46 + 12 per ten-digit code + the terminator: 102 codes fit the standard buffer.
const SizeCase SIZE_CASES[] = {
    {"none", 0, DECK_TEXT_SIZE},
    {"102_ten_digit_codes", 102, DECK_TEXT_SIZE},
    {"103_ten_digit_codes", 103, 46 + 12 * 103 + 1},
    {"1000_ten_digit_codes", 1000, 46 + 12 * 1000 + 1},
};

class DeckTextBuffer : public testing::TestWithParam<SizeCase> {
  protected:
    void SetUp() override {
        ResetTaskMemory();
    }
};

TEST_P(DeckTextBuffer, HoldsTheWholeText) {
    const SizeCase& c = GetParam();
    std::vector<uint32_t> main, extra;
    // Counting down from the largest 32-bit value keeps each code at ten digits, even after 1000
    // steps. Even indexes go to main and odd ones to extra, so 103 codes split 52 and 51.
    for (uint32_t i = 0; i < c.tenDigitCodes; i++) {
        (i % 2 ? extra : main).push_back(4294967295u - i);
    }
    std::string text = TextOf(main, extra);
    EXPECT_EQ(text, "#created by Pelmora(Lunzetta)\r\n#main\r\n" + Lines(main) + "#extra\r\n" +
                        Lines(extra));
    // One allocation means the size was settled before writing, with no regrowth.
    ASSERT_EQ(TaskMemory().sizes.size(), 1u);
    EXPECT_EQ(TaskMemory().sizes[0], c.bufferSize);
    EXPECT_LE(text.size() + 1, c.bufferSize);
    EXPECT_EQ(TaskMemory().live, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeckTextBuffer, testing::ValuesIn(SIZE_CASES),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.name);
                         });

// The buffer is the text's own length, measured from the digits, however short the codes.
TEST(DeckTextBuffer, IsSizedFromTheDigitsOfTheCodes) {
    const struct {
        uint32_t code;
        uint32_t count;
    } cases[] = {{0, 1000}, {7, 5000}, {31415926, 200}, {4294967295u, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " codes of " << c.code);
        // This is a plain TEST, so the fixture's SetUp doesn't run. Without a reset per case, the
        // sizes would pile up and the count of one would fail.
        ResetTaskMemory();
        std::vector<uint32_t> codes(c.count, c.code);
        std::string text = TextOf(codes, {});
        ASSERT_EQ(TaskMemory().sizes.size(), 1u);
        EXPECT_EQ(TaskMemory().sizes[0], text.size() + 1);
        // The 46 is the three header lines with their line ends: 31 + 7 + 8. For code 7, 5000
        // times, that gives 46 + 3 * 5000 = 15046.
        EXPECT_EQ(text.size(), 46 + (std::to_string(c.code).size() + 2) * c.count);
    }
}

TEST(DeckText, CodesAreUnsignedDecimalWithoutPadding) {
    ResetTaskMemory();
    // 2147483648 and 4294967295 would print as negative if taken as signed.
    const std::vector<uint32_t> codes = {0, 1, 9, 10, 2147483648u, 4294967295u, 31415926};
    EXPECT_EQ(TextOf(codes, {}), "#created by Pelmora(Lunzetta)\r\n#main\r\n0\r\n1\r\n9\r\n10\r\n"
                                 "2147483648\r\n4294967295\r\n31415926\r\n#extra\r\n");
}

TEST(DeckText, NoBufferMeansNoText) {
    ResetTaskMemory();
    TaskMemory().failAll = true;
    Words codes({1, 2});
    DeckRecord record = {2, codes.bytes.data(), 0, codes.bytes.data()};
    EXPECT_EQ(BuildDeckText(&record), nullptr);
}

TEST(FormatCardCode, GivesTheDigitCount) {
    // The extra byte holds the terminator that EXPECT_STREQ relies on; the returned count leaves
    // it out.
    char digits[CARD_CODE_DIGITS_MAX + 1];
    EXPECT_EQ(FormatCardCode(0, digits), 1);
    EXPECT_STREQ(digits, "0");
    EXPECT_EQ(FormatCardCode(4294967295u, digits), 10);
    EXPECT_STREQ(digits, "4294967295");
}

} // namespace
