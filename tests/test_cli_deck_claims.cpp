// The claims on deck file names: the key of a base, and which replay of a run holds it.
#include "deck_claims.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyCase {
    const char* name;
    const char* workingFolder;
    const char* base;
    const char* key;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

const KeyCase KEY_CASES[] = {
    {"a_relative_base", "/w", "x.rep", "/w/x.rep"},
    {"a_dot_folder", "/w", "./x.rep", "/w/x.rep"},
    {"dots_inside", "/w", "a/./b/.", "/w/a/b"},
    {"doubled_slashes", "/w", "a//b", "/w/a/b"},
    {"under_an_output_folder", "/w", "out/sub/x.rep", "/w/out/sub/x.rep"},
    {"a_name_that_starts_with_a_dot", "/w", ".x/..y", "/w/.x/..y"},
    // Through a link, "a/.." need not be the working folder: kept as it is.
    {"parents_are_kept", "/w", "a/../x.rep", "/w/a/../x.rep"},
    {"an_absolute_base", "/w", "/srv/x.rep", "/srv/x.rep"},
    {"an_absolute_base_with_slashes_to_spare", "/w", "//srv///x.rep/", "/srv/x.rep"},
    {"the_root_as_working_folder", "/", "x.rep", "/x.rep"},
    {"the_root", "/w", "/", "/"},
};

class ClaimKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ClaimKey, IsAbsoluteWithoutDots) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(DeckClaims(c.workingFolder).KeyOf(c.base), c.key);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClaimKey, testing::ValuesIn(KEY_CASES),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DeckClaims, OneBaseNamedTwoWaysIsOneKey) {
    DeckClaims claims("/w");
    EXPECT_TRUE(claims.Reserve(claims.KeyOf("x.rep")));
    EXPECT_FALSE(claims.Reserve(claims.KeyOf("./x.rep")));
    EXPECT_FALSE(claims.Reserve(claims.KeyOf("/w/x.rep")));
    EXPECT_TRUE(claims.Reserve(claims.KeyOf("y.rep")));
}

TEST(DeckClaims, TheFirstReplayToClaimHoldsTheNames) {
    DeckClaims claims("/w");
    std::string holder;
    claims.Reserve("/w/x.rep");
    claims.Reserve("/w/x.rep");
    claims.Reserve("/w/x.rep");
    EXPECT_TRUE(claims.Claim("/w/x.rep", "a/x.rep", &holder));
    EXPECT_FALSE(claims.Claim("/w/x.rep", "b/x.rep", &holder));
    EXPECT_EQ(holder, "a/x.rep");
    holder.clear();
    EXPECT_FALSE(claims.Claim("/w/x.rep", "c/x.rep", &holder));
    EXPECT_EQ(holder, "a/x.rep");
}

TEST(DeckClaims, AReplayWithoutDecksLeavesTheNamesFree) {
    DeckClaims claims("/w");
    std::string holder;
    EXPECT_TRUE(claims.Reserve("/w/x.rep"));  // read, and found to hold no deck: never claims
    EXPECT_FALSE(claims.Reserve("/w/x.rep")); // the next replay of the same base
    EXPECT_TRUE(claims.Claim("/w/x.rep", "b/x.rep", &holder));
    EXPECT_EQ(holder, "");
}

} // namespace
