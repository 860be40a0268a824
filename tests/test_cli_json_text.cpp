// The JSON text of the report: strings from UTF-8 well-formed or not, base64, and paths.
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the text that the JSON helpers append, byte for byte, against tables of expected output.
// AppendJsonString has to give valid JSON for input that may not be UTF-8, AppendBase64 keeps the
// exact bytes, and AppendJsonPath chooses between the two forms. The replacement character is a
// macro so that it joins with neighbouring literals; as a literal of its own it also keeps its
// last hex escape from taking in the characters that follow.
#define FFFD "\xEF\xBF\xBD" // U+FFFD, the replacement character

// `json` includes the surrounding quotes, and `utf8` is what IsUtf8 must say of `text`.
struct StringCase {
    const char* name;
    std::string text;
    bool utf8;
    std::string json;
};

void PrintTo(const StringCase& c, std::ostream* out) {
    *out << c.name;
}

const StringCase STRING_CASES[] = {
    {"empty", "", true, "\"\""},
    {"ascii", "x.rep", true, "\"x.rep\""},
    {"quote_and_backslash", "a\"b\\c", true, "\"a\\\"b\\\\c\""},
    {"control_characters", std::string("\t\n\0\x1f", 4), true, "\"\\u0009\\u000a\\u0000\\u001f\""},
    {"delete_as_it_is", "\x7f", true, "\"\x7f\""},
    {"two_bytes", "caf\xC3\xA9", true, "\"caf\xC3\xA9\""},
    {"the_lowest_of_three_bytes", "\xE0\xA0\x80", true, "\"\xE0\xA0\x80\""},
    {"three_bytes", "\xE4\xB8\xAD", true, "\"\xE4\xB8\xAD\""},
    {"just_below_the_surrogates", "\xED\x9F\xBF", true, "\"\xED\x9F\xBF\""},
    {"just_above_the_surrogates", "\xEE\x80\x80", true, "\"\xEE\x80\x80\""},
    {"four_bytes", "\xF0\x9F\x83\x8F", true, "\"\xF0\x9F\x83\x8F\""},
    {"the_last_code_point", "\xF4\x8F\xBF\xBF", true, "\"\xF4\x8F\xBF\xBF\""},
    // Each byte that is not part of a well-formed sequence is one U+FFFD.
    {"latin1", "caf\xE9.rep", false, "\"caf" FFFD ".rep\""},
    {"a_lone_continuation_byte", "a\x80z", false, "\"a" FFFD "z\""},
    {"ff_and_fe", "\xFF\xFE", false, "\"" FFFD FFFD "\""},
    {"overlong_nul", "\xC0\x80", false, "\"" FFFD FFFD "\""},
    {"overlong_two_bytes", "\xC1\xBF", false, "\"" FFFD FFFD "\""},
    {"overlong_three_bytes", "\xE0\x80\xAF", false, "\"" FFFD FFFD FFFD "\""},
    {"overlong_four_bytes", "\xF0\x8F\xBF\xBF", false, "\"" FFFD FFFD FFFD FFFD "\""},
    {"a_high_surrogate", "\xED\xA0\x80", false, "\"" FFFD FFFD FFFD "\""},
    {"a_low_surrogate", "\xED\xBF\xBF", false, "\"" FFFD FFFD FFFD "\""},
    {"past_the_last_code_point", "\xF4\x90\x80\x80", false, "\"" FFFD FFFD FFFD FFFD "\""},
    {"a_lead_byte_past_f4", "\xF5\x80\x80\x80", false, "\"" FFFD FFFD FFFD FFFD "\""},
    {"two_bytes_cut_at_the_end", "a\xC3", false, "\"a" FFFD "\""},
    {"three_bytes_cut_at_the_end", "\xE4\xB8", false, "\"" FFFD FFFD "\""},
    {"four_bytes_cut_at_the_end", "\xF0\x9F\x83", false, "\"" FFFD FFFD FFFD "\""},
    {"three_bytes_cut_by_a_letter", "\xE4\xB8z", false, "\"" FFFD FFFD "z\""},
    {"two_bytes_cut_by_a_quote", "\xC3\"", false, "\"" FFFD "\\\"\""},
};

class JsonString : public testing::TestWithParam<StringCase> {};

TEST_P(JsonString, IsWellFormed) {
    const StringCase& c = GetParam();
    // The comma that is already there shows that the function appends and does not overwrite.
    std::string out = ",";
    AppendJsonString(c.text, &out);
    EXPECT_EQ(out, "," + c.json);
    EXPECT_EQ(IsUtf8(c.text), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonString, testing::ValuesIn(STRING_CASES),
                         [](const testing::TestParamInfo<StringCase>& info) {
                             return std::string(info.param.name);
                         });

struct Base64Case {
    std::string bytes;
    const char* base64;
};

// One byte left over gives two characters and "==", two give three and "=". For "f", 0x66 is
// 01100110, split into 011001 = 25 = Z and 100000 = 32 = g. The rows of "++++" and "////" pin the
// characters for 62 and 63, which differ in the URL-safe alphabet.
TEST(Base64, GivesTheStandardAlphabetWithPadding) {
    const Base64Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0", 1), "AA=="},
        {std::string("\0\0\0", 3), "AAAA"},
        {"\x80", "gA=="},
        {"\xFB\xEF\xBE", "++++"},
        {"\xFF\xFF\xFF", "////"},
        {"caf\xE9.rep", "Y2Fm6S5yZXA="},
    };
    for (const Base64Case& c : cases) {
        SCOPED_TRACE(c.base64);
        std::string out = ",";
        AppendBase64(c.bytes, &out);
        EXPECT_EQ(out, std::string(",") + c.base64);
    }
}

// A path that is not UTF-8 would lose bytes to U+FFFD as a string and no longer name its file, so
// it goes out as base64 under another key. One bad byte is enough: "x\xC3" becomes "eMM=" as a
// whole, its valid "x" included.
TEST(JsonPath, IsTextWhenUtf8AndBytesWhenNot) {
    const struct {
        std::string path;
        const char* json;
    } cases[] = {
        {"a/x.rep1.ydk", "{\"text\":\"a/x.rep1.ydk\"}"},
        {"\xE4\xB8\xAD/q\"uote.rep", "{\"text\":\"\xE4\xB8\xAD/q\\\"uote.rep\"}"},
        {"caf\xE9.rep", "{\"bytes\":\"Y2Fm6S5yZXA=\"}"},
        {"\xC0\x80.rep", "{\"bytes\":\"wIAucmVw\"}"},
        {"x\xC3", "{\"bytes\":\"eMM=\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string out;
        AppendJsonPath(c.path, &out);
        EXPECT_EQ(out, c.json);
    }
}

} // namespace
