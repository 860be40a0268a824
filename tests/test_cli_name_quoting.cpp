// Names on standard error: printed as they are, or quoted as `ls --quoting-style=shell-escape`
// quotes them, in the C locale and in a UTF-8 one.
#include "name_quoting.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>

namespace {

struct QuotingCase {
    const char* name;
    std::string input;
    std::string inC;    // under LC_CTYPE=C
    std::string inUtf8; // under LC_CTYPE=C.UTF-8
};

// The quoted forms are those ls prints for these names, but where said.
const QuotingCase QUOTING_CASES[] = {
    {"an_ordinary_name", "final.rep", "final.rep", "final.rep"},
    {"spaces_and_quote_marks_as_they_are", "it's \"a\" b.rep", "it's \"a\" b.rep",
     "it's \"a\" b.rep"},
    {"a_backslash_and_a_dollar", "a\\b$c", "a\\b$c", "a\\b$c"},
    {"a_new_line_inside", "a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
    {"a_new_line_alone", "\n", "''$'\\n'", "''$'\\n'"},
    {"escapes_in_a_row_share_one_quote", "a\n\nb", "'a'$'\\n\\n''b'", "'a'$'\\n\\n''b'"},
    {"a_trailing_carriage_return", "x.rep\r", "'x.rep'$'\\r'", "'x.rep'$'\\r'"},
    {"the_letters_of_the_shell", "\t\v\f\b\a", "''$'\\t\\v\\f\\b\\a'", "''$'\\t\\v\\f\\b\\a'"},
    {"a_terminal_title_and_a_clear", "x\033]0;t\a\033[2Jx.rep",
     "'x'$'\\033'']0;t'$'\\a\\033''[2Jx.rep'", "'x'$'\\033'']0;t'$'\\a\\033''[2Jx.rep'"},
    {"delete", "del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
    {"a_quote_mark_after_an_escape", "a\n'b", "'a'$'\\n'\\''b'", "'a'$'\\n'\\''b'"},
    {"quote_marks_around_an_escape", "'\n'", "''\\'''$'\\n'\\'''", "''\\'''$'\\n'\\'''"},
    {"a_quote_mark_before_an_escape", "a'b\nc", "'a'\\''b'$'\\n''c'", "'a'\\''b'$'\\n''c'"},
    // ls 9.1 puts '' after the opening quote here, from its second pass over a name with a
    // quote mark; the shell reads both back as the same name.
    {"a_quote_mark_and_a_final_escape", "it's\n", "'it'\\''s'$'\\n'", "'it'\\''s'$'\\n'"},
    // UTF-8 is readable where the locale decodes it; C1 controls and U+2028 never are.
    {"utf8_letters", "caf\xC3\xA9", "'caf'$'\\303\\251'", "caf\xC3\xA9"},
    {"chinese", "\xE4\xB8\xAD.rep", "''$'\\344\\270\\255''.rep'", "\xE4\xB8\xAD.rep"},
    {"a_c1_control", "c1\xC2\x85", "'c1'$'\\302\\205'", "'c1'$'\\302\\205'"},
    {"a_line_separator", "a\xE2\x80\xA8z", "'a'$'\\342\\200\\250''z'", "'a'$'\\342\\200\\250''z'"},
    {"latin1", "caf\xE9", "'caf'$'\\351'", "'caf'$'\\351'"},
    {"a_sequence_cut_short", "a\xE4\xB8", "'a'$'\\344\\270'", "'a'$'\\344\\270'"},
};

class NameQuoting : public testing::TestWithParam<QuotingCase> {
  protected:
    void TearDown() override {
        setlocale(LC_CTYPE, "C");
    }
};

TEST_P(NameQuoting, InTheCLocale) {
    ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_EQ(QuotedName(GetParam().input), GetParam().inC);
}

TEST_P(NameQuoting, InAUtf8Locale) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(QuotedName(GetParam().input), GetParam().inUtf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameQuoting, testing::ValuesIn(QUOTING_CASES),
                         [](const testing::TestParamInfo<QuotingCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
