// The command line of pelmora: the forms it accepts, the usage errors, and what asks for no run
// (--help, --version, --generate).
#include "generated_files.h"
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Command lines go through ParseOptions here, and the tests compare what comes back with tables of
// cases. One helper puts the program's name before the words of a case and hands them over as main
// would receive them. Lines that ask for a run are checked by the options they set, sizes in a
// table of their own; refused lines by the exact text of the error; and lines that ask for help,
// the version or a generated file by the result alone. Each test starts from a fresh Options, so
// the values a line leaves alone are checked as defaults. A case's name becomes the name of its
// test.
OptionsResult Parse(const std::vector<std::string>& words, Options* options, std::string* error) {
    std::vector<std::string> line = {"pelmora"};
    line.insert(line.end(), words.begin(), words.end());
    // The pointers below lead into the strings of `line`, so it must be complete before the first
    // is taken: a later insert could move the strings. They are good only until this function
    // returns.
    std::vector<char*> argv;
    for (std::string& word : line) {
        // &word[0] is writable, as argv's type asks, and ends in a null character. For an empty
        // word it points at that null character, so the "" after -o arrives as an empty argument
        // and is not lost.
        argv.push_back(&word[0]);
    }
    // argv ends in a null pointer, as main's does. The count passed on is that of `line`, which
    // leaves this entry out.
    argv.push_back(nullptr);
    return ParseOptions(int(line.size()), argv.data(), options, error);
}

// The long names of the flags set, in the table's order: "no-clobber quiet".
std::string FlagsOf(const Options& options) {
    std::string flags;
    for (size_t i = 0; i < COMMAND_OPTION_COUNT; i++) {
        const CommandOption& option = COMMAND_OPTIONS[i];
        // `flag` is a pointer to a member of Options, null for table entries that are not plain
        // flags; those are skipped before the pointer is used.
        if (option.flag && options.*option.flag) {
            // The space goes before each name but the first, so no flags give "" and two give
            // "no-clobber quiet". Because the table sets the order, a line with --quiet before
            // --follow still gives "follow quiet".
            flags += (flags.empty() ? "" : " ") + std::string(option.name);
        }
    }
    return flags;
}

// GoogleTest accepts only letters, digits and underscores in a test's name and wants it unique in
// its suite, so the `name` of each case must keep to that.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A line that must be accepted, and all it must set. An empty outputDir and 0 jobs are what
// Options holds when the line gives neither, and flags is in the form FlagsOf returns.
struct RunCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> paths;
    std::string outputDir;
    unsigned jobs;
    std::string flags;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// RunCase. Without it a failure would print the bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

// In a group, flags are read letter by letter until one takes a value, which gets the rest of the
// word: "-qj2" is quiet and 2 jobs. An option that needs a value takes the next word whatever it
// looks like, so "-o -n x" names the folder "-n" and leaves no-clobber unset.
const RunCase RUN_CASES[] = {
    {"a_path", {"x"}, {"x"}, "", 0, ""},
    {"paths_keep_their_order", {"b", "a", "-q", "c"}, {"b", "a", "c"}, "", 0, "quiet"},
    {"grouped_flags_and_a_joined_value", {"-qj2", "x"}, {"x"}, "", 2, "quiet"},
    {"a_flag_grouped_before_a_value", {"-nj4", "x"}, {"x"}, "", 4, "no-clobber"},
    {"options_after_paths", {"x", "-q", "--jobs=2"}, {"x"}, "", 2, "quiet"},
    {"a_value_as_the_next_word", {"-q", "-j", "2", "x"}, {"x"}, "", 2, "quiet"},
    {"long_values_as_the_next_word",
     {"--jobs", "3", "--output-dir", "out", "x"},
     {"x"},
     "out",
     3,
     ""},
    {"a_long_value_after_equals", {"--output-dir=out", "x"}, {"x"}, "out", 0, ""},
    {"an_equals_sign_inside_a_value", {"--output-dir=a=b", "x"}, {"x"}, "a=b", 0, ""},
    {"a_short_value_joined", {"-oout", "x"}, {"x"}, "out", 0, ""},
    {"a_value_that_starts_with_a_dash", {"-o", "-n", "x"}, {"x"}, "-n", 0, ""},
    {"the_last_value_wins", {"-j2", "-j3", "-o", "a", "-o", "b", "x"}, {"x"}, "b", 3, ""},
    {"double_dash_ends_the_options",
     {"-q", "--", "-n", "--json"},
     {"-n", "--json"},
     "",
     0,
     "quiet"},
    {"a_second_double_dash_is_a_path", {"--", "--", "x"}, {"--", "x"}, "", 0, ""},
    {"a_lone_dash_is_a_path", {"-", "x"}, {"-", "x"}, "", 0, ""},
    {"every_flag",
     {"-n0q", "--json", "--dry-run", "x"},
     {"x"},
     "",
     0,
     "no-clobber null json dry-run quiet"},
    {"every_long_flag",
     {"--no-clobber", "--null", "--quiet", "--follow", "x"},
     {"x"},
     "",
     0,
     "no-clobber follow null quiet"},
    {"follow_grouped", {"-Lq", "x"}, {"x"}, "", 0, "follow quiet"},
    {"abbreviated_long_options",
     {"--dry", "--no-c", "--nu", "--jo=3", "--out", "o", "--js", "x"},
     {"x"},
     "o",
     3,
     "no-clobber null json dry-run"},
    {"the_most_jobs", {"-j1024", "x"}, {"x"}, "", 1024, ""},
    {"jobs_with_leading_zeros", {"-j", "0007", "x"}, {"x"}, "", 7, ""},
};

class AcceptedLine : public testing::TestWithParam<RunCase> {};

TEST_P(AcceptedLine, SetsTheOptions) {
    const RunCase& c = GetParam();
    Options options;
    std::string error;
    // A refused line ends the test here with its error shown, as the options of such a line have
    // no expected values.
    ASSERT_EQ(Parse(c.words, &options, &error), OPTIONS_RUN) << error;
    EXPECT_EQ(options.paths, c.paths);
    EXPECT_EQ(options.outputDir, c.outputDir);
    EXPECT_EQ(options.jobs, c.jobs);
    EXPECT_EQ(FlagsOf(options), c.flags);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedLine, testing::ValuesIn(RUN_CASES), CaseName<RunCase>);

// The sizes a line must give, in bytes. A row that names only one option still checks the other
// two against their defaults, so a value stored in the wrong field shows.
struct SizeCase {
    const char* name;
    std::vector<std::string> words;
    uint64_t maxBodySize;
    uint64_t memory;
    // A row that leaves this out expects the default of 4 MiB, 4194304 bytes.
    uint64_t maxDeckSize = 4 << 20;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

// A unit shifts the number by 10, 20, 30 or 40 bits, in either case: "4K" is 4 << 10, or 4096. The
// largest count of G that fits is 17179869183, which is 2^34 - 1: shifted by 30 it gives 2^64 -
// 2^30, written ~0ull << 30. The expected values from 2 GiB up need ull, since 2 << 30 does not
// fit an int.
const SizeCase SIZE_CASES[] = {
    {"the_defaults", {"x"}, 256 << 20, 0},
    {"bytes", {"--max-body-size", "1000", "--memory", "1", "x"}, 1000, 1},
    {"units_after_equals", {"--max-body-size=4K", "--memory=3M", "x"}, 4 << 10, 3 << 20},
    {"units_in_lower_case", {"--max-body-size", "2g", "--memory", "5k", "x"}, 2ull << 30, 5 << 10},
    {"no_body_at_all", {"--max-body-size", "0", "x"}, 0, 0},
    {"the_most_gib_in_64_bits", {"--memory", "17179869183G", "x"}, 256 << 20, ~0ull << 30},
    {"the_most_bytes_in_64_bits", {"--memory", "18446744073709551615", "x"}, 256 << 20, ~0ull},
    {"a_deck_size_limit", {"--max-deck-size", "64K", "x"}, 256 << 20, 0, 64 << 10},
    {"no_deck_text_at_all", {"--max-deck-size=0", "x"}, 256 << 20, 0, 0},
    {"tebibytes", {"--max-body-size", "1t", "--memory=2T", "x"}, 1ull << 40, 2ull << 40},
};

class SizeOptions : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeOptions, AreBytes) {
    const SizeCase& c = GetParam();
    Options options;
    std::string error;
    ASSERT_EQ(Parse(c.words, &options, &error), OPTIONS_RUN) << error;
    EXPECT_EQ(options.maxBodySize, c.maxBodySize);
    EXPECT_EQ(options.memory, c.memory);
    EXPECT_EQ(options.maxDeckSize, c.maxDeckSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeOptions, testing::ValuesIn(SIZE_CASES), CaseName<SizeCase>);

// A line that must be refused, with the whole message expected, so a change of wording in the
// parser needs the same change here.
struct BadCase {
    const char* name;
    std::vector<std::string> words;
    const char* error;
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

// An error names the option as typed, with its value for an unknown or ambiguous long one, but a
// bad letter in a group alone: "-qx" gives '-x'. The size limits are tried one step past what
// fits: 17179869184G is 2^34 * 2^30 = 2^64, and 18446744073709551616 is 2^64 itself. A body size
// of 0 is accepted in SIZE_CASES, while 0 for the memory is an error. Help does not end the
// reading of the line, so an unknown option after it is still reported.
const BadCase BAD_CASES[] = {
    {"no_path", {}, "no PATH given"},
    {"only_options", {"-q", "--json"}, "no PATH given"},
    {"an_unknown_long_option", {"--bogus", "x"}, "unknown option '--bogus'"},
    {"an_unknown_long_option_with_a_value", {"--bogus=1", "x"}, "unknown option '--bogus=1'"},
    {"an_ambiguous_abbreviation",
     {"--m=1", "x"},
     "option '--m=1' is ambiguous: '--max-body-size', '--max-deck-size', '--memory'"},
    {"an_ambiguous_flag", {"--n", "x"}, "option '--n' is ambiguous: '--no-clobber', '--null'"},
    {"more_than_a_long_option", {"--jsonl", "x"}, "unknown option '--jsonl'"},
    {"an_unknown_short_option", {"-x", "x"}, "unknown option '-x'"},
    {"an_unknown_letter_in_a_group", {"-qx", "x"}, "unknown option '-x'"},
    {"an_unknown_option_after_help", {"--help", "--bogus"}, "unknown option '--bogus'"},
    // A word that would act on a terminal is quoted as names are on standard error.
    {"an_unknown_option_with_an_escape", {"--\x1b]0;x", "x"}, "unknown option '--'$'\\033'']0;x'"},
    {"an_unknown_letter_that_is_a_control", {"-q\x01", "x"}, "unknown option '-'$'\\001'"},
    {"jobs_with_a_line_break",
     {"-j", "4\n", "x"},
     "the number of jobs must be from 1 to 1024, not '4'$'\\n'"},
    {"a_short_value_missing", {"x", "-j"}, "'-j' needs a value"},
    {"a_long_value_missing", {"--output-dir"}, "'--output-dir' needs a value"},
    {"a_flag_with_a_value", {"--json=yes", "x"}, "'--json' takes no value"},
    {"help_with_a_value", {"--help=x"}, "'--help' takes no value"},
    {"an_empty_output_folder", {"-o", "", "x"}, "the output folder is empty"},
    {"an_empty_output_folder_after_equals", {"--output-dir=", "x"}, "the output folder is empty"},
    {"no_jobs", {"-j", "0", "x"}, "the number of jobs must be from 1 to 1024, not '0'"},
    {"jobs_not_a_number",
     {"--jobs=many", "x"},
     "the number of jobs must be from 1 to 1024, not 'many'"},
    {"jobs_empty", {"--jobs=", "x"}, "the number of jobs must be from 1 to 1024, not ''"},
    {"jobs_negative", {"-j", "-1", "x"}, "the number of jobs must be from 1 to 1024, not '-1'"},
    {"jobs_with_a_letter_after",
     {"-j4n", "x"},
     "the number of jobs must be from 1 to 1024, not '4n'"},
    {"one_job_past_the_most",
     {"-j1025", "x"},
     "the number of jobs must be from 1 to 1024, not '1025'"},
    {"too_many_jobs", {"-j2000", "x"}, "the number of jobs must be from 1 to 1024, not '2000'"},
    // 2^32 + 1 would be 1 once wrapped in 32 bits.
    {"jobs_past_32_bits",
     {"-j4294967297", "x"},
     "the number of jobs must be from 1 to 1024, not '4294967297'"},
    {"no_memory",
     {"--memory", "0", "x"},
     "the memory budget must be a number of bytes above 0, with K, M, G or T after it, not '0'"},
    {"a_unit_of_two_letters",
     {"--memory=5MB", "x"},
     "the memory budget must be a number of bytes above 0, with K, M, G or T after it, not '5MB'"},
    {"a_unit_past_64_bits",
     {"--memory", "17179869184G", "x"},
     "the memory budget must be a number of bytes above 0, with K, M, G or T after it, not "
     "'17179869184G'"},
    {"bytes_past_64_bits",
     {"--max-body-size", "18446744073709551616", "x"},
     "the body size limit must be a number of bytes, with K, M, G or T after it, not "
     "'18446744073709551616'"},
    {"a_unit_alone",
     {"--max-body-size", "K", "x"},
     "the body size limit must be a number of bytes, with K, M, G or T after it, not 'K'"},
    {"a_negative_size",
     {"--max-body-size=-1", "x"},
     "the body size limit must be a number of bytes, with K, M, G or T after it, not '-1'"},
    {"a_deck_size_in_words",
     {"--max-deck-size", "lots", "x"},
     "the deck size limit must be a number of bytes, with K, M, G or T after it, not 'lots'"},
    {"a_size_without_its_value", {"x", "--memory"}, "'--memory' needs a value"},
    {"no_short_form_of_a_size", {"-M5", "x"}, "unknown option '-M'"},
    {"a_file_that_is_not_generated",
     {"--generate=html"},
     "the file to generate must be man, bash, zsh or fish, not 'html'"},
    {"generate_without_its_value", {"--generate"}, "'--generate' needs a value"},
    // A hidden option is named whole: it is never what an abbreviation means.
    {"a_hidden_option_abbreviated", {"--gen=man"}, "unknown option '--gen=man'"},
};

class UsageError : public testing::TestWithParam<BadCase> {};

// Both checks are EXPECT, so a line wrongly accepted also shows what was left in `error`.
TEST_P(UsageError, SaysWhy) {
    const BadCase& c = GetParam();
    Options options;
    std::string error;
    EXPECT_EQ(Parse(c.words, &options, &error), OPTIONS_BAD);
    EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageError, testing::ValuesIn(BAD_CASES), CaseName<BadCase>);

struct AskCase {
    const char* name;
    std::vector<std::string> words;
    OptionsResult result;
};

void PrintTo(const AskCase& c, std::ostream* out) {
    *out << c.name;
}

// Where a line asks for more than one thing, the order of the words does not decide: help goes
// before version, and version before generate. "-V -h" is therefore help, and "--generate=zsh -V"
// is version. A path may be there or not.
const AskCase ASK_CASES[] = {
    {"help", {"--help"}, OPTIONS_HELP},
    {"help_short", {"-h"}, OPTIONS_HELP},
    {"help_after_a_path", {"x", "--help"}, OPTIONS_HELP},
    {"version", {"--version"}, OPTIONS_VERSION},
    {"version_short", {"-V"}, OPTIONS_VERSION},
    {"version_in_a_group", {"-qV"}, OPTIONS_VERSION},
    {"help_before_version", {"-V", "-h"}, OPTIONS_HELP},
    {"generate", {"--generate", "man"}, OPTIONS_GENERATE},
    {"generate_after_equals", {"--generate=fish", "x"}, OPTIONS_GENERATE},
    {"version_before_generate", {"--generate=zsh", "-V"}, OPTIONS_VERSION},
};

class Asked : public testing::TestWithParam<AskCase> {};

TEST_P(Asked, NeedsNoPath) {
    const AskCase& c = GetParam();
    Options options;
    std::string error;
    EXPECT_EQ(Parse(c.words, &options, &error), c.result);
    // A line without a path is a usage error for a run, so the empty string shows that this
    // complaint was not left behind for a request that needs none.
    EXPECT_EQ(error, "");
}

TEST(Generate, NamesTheFileItAsksFor) {
    // These are the four kinds that the usage error for --generate lists; a new kind belongs in
    // both places.
    for (const char* kind : {"man", "bash", "zsh", "fish"}) {
        SCOPED_TRACE(kind);
        Options options;
        std::string error;
        ASSERT_EQ(Parse({std::string("--generate=") + kind}, &options, &error), OPTIONS_GENERATE);
        // `generate` is followed on the next line, so a null one has to end the test first.
        ASSERT_NE(options.generate, nullptr);
        EXPECT_STREQ(options.generate->kind, kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Asked, testing::ValuesIn(ASK_CASES), CaseName<AskCase>);

} // namespace
