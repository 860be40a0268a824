// The claims on deck files: the key of a base, the same for every spelling of one file, and
// which replay of a run holds it.
#include "deck_claims.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

// A tree for the cases: in/A, in/C and in/C/deep are folders, in/B a link to A, in/D a link to
// C/deep, and out a folder where out/L is a link to out/M, which is missing.
class ClaimKeyTree : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"in", "in/A", "in/C", "in/C/deep", "out"}) {
            ASSERT_EQ(mkdir(Path(folder).c_str(), 0777), 0) << folder;
        }
        for (const auto& link : LINKS) {
            ASSERT_EQ(symlink(link.second, Path(link.first).c_str()), 0) << link.first;
        }
    }
    // The scratch folder's removal would follow the links.
    void TearDown() override {
        for (const auto& link : LINKS) {
            unlink(Path(link.first).c_str());
        }
    }
    std::string Path(const std::string& relative) const {
        return scratch_.File(relative);
    }

    static constexpr std::pair<const char*, const char*> LINKS[] = {
        {"in/B", "A"}, {"in/D", "C/deep"}, {"out/L", "M"}};
    ScratchDir scratch_;
};

struct KeyCase {
    const char* name;
    const char* first;
    const char* second;
    bool same; // whether the two bases name the same deck files
};

const KeyCase KEY_CASES[] = {
    {"one_spelling", "in/A/x.rep", "in/A/x.rep", true},
    {"dots_and_doubled_slashes", "in/A/x.rep", "in/./A//x.rep", true},
    {"a_parent_step", "in/A/x.rep", "in/C/../A/x.rep", true},
    {"a_link_to_the_folder", "in/A/x.rep", "in/B/x.rep", true},
    // in/D is in/C/deep, so in/D/.. is in/C, not in.
    {"a_parent_step_out_of_a_link", "in/D/../x.rep", "in/C/x.rep", true},
    {"a_parent_step_out_of_a_link_is_not_lexical", "in/D/../x.rep", "in/x.rep", false},
    {"another_name", "in/A/x.rep", "in/A/y.rep", false},
    {"a_name_in_other_case", "in/A/x.rep", "in/A/X.rep", false},
    {"another_folder", "in/A/x.rep", "in/C/x.rep", false},
    {"a_missing_folder_spelled_two_ways", "out/new/x.rep", "out/./new//x.rep", true},
    {"a_step_out_of_a_missing_folder", "out/new/../new/x.rep", "out/new/x.rep", true},
    {"a_link_to_a_missing_folder", "out/L/x.rep", "out/M/x.rep", true},
    {"two_missing_folders", "out/new/x.rep", "out/other/x.rep", false},
};

class ClaimKey : public ClaimKeyTree, public testing::WithParamInterface<KeyCase> {};

TEST_P(ClaimKey, IsTheSameForTheSameFile) {
    const KeyCase& c = GetParam();
    DeckClaims claims;
    std::string first = claims.KeyOf(Path(c.first));
    EXPECT_EQ(first == claims.KeyOf(Path(c.second)), c.same);
    // The same answer from claims that met the second spelling first.
    DeckClaims reversed;
    std::string second = reversed.KeyOf(Path(c.second));
    EXPECT_EQ(second == reversed.KeyOf(Path(c.first)), c.same);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClaimKey, testing::ValuesIn(KEY_CASES),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

// The deck writer makes missing folders while the run goes on.
TEST_F(ClaimKeyTree, AFolderMadeDuringTheRunKeepsItsKey) {
    DeckClaims claims;
    std::string missing = claims.KeyOf(Path("out/M/sub/x.rep"));
    ASSERT_EQ(mkdir(Path("out/M").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(Path("out/M/sub").c_str(), 0777), 0);
    EXPECT_EQ(claims.KeyOf(Path("out/L/sub/x.rep")), missing);
    EXPECT_EQ(claims.KeyOf(Path("out/M/sub/x.rep")), missing);
    EXPECT_EQ(claims.KeyOf(Path("out/M/../L/sub/./x.rep")), missing);
    EXPECT_NE(claims.KeyOf(Path("out/M/x.rep")), missing);
    rmdir(Path("out/M/sub").c_str());
    rmdir(Path("out/M").c_str());
}

TEST_F(ClaimKeyTree, ARelativeBaseIsFromTheWorkingFolder) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(Path("in").c_str()), 0);
    DeckClaims claims;
    std::string relative = claims.KeyOf("A/x.rep");
    std::string bare = claims.KeyOf("x.rep");
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(relative, claims.KeyOf(Path("in/B/x.rep")));
    EXPECT_EQ(bare, claims.KeyOf(Path("in/x.rep")));
}

TEST(DeckClaims, TheFirstReplayToClaimHoldsTheNames) {
    DeckClaims claims;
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
    DeckClaims claims;
    std::string holder;
    EXPECT_TRUE(claims.Reserve("/w/x.rep"));  // read, and found to hold no deck: never claims
    EXPECT_FALSE(claims.Reserve("/w/x.rep")); // the next replay of the same base
    EXPECT_TRUE(claims.Claim("/w/x.rep", "b/x.rep", &holder));
    EXPECT_EQ(holder, "");
}

TEST(DeckClaims, AReplayWithoutDecksLeavesNothingOnceReported) {
    DeckClaims claims;
    std::string holder;
    EXPECT_TRUE(claims.Reserve("/w/x.rep"));
    EXPECT_FALSE(claims.Reserve("/w/x.rep")); // a later replay, while the first may still claim
    claims.Drop("/w/x.rep");                  // the first had no deck
    claims.Drop("/w/x.rep");                  // nor had the second
    // No replay of the base is left to claim it: the next is the first again.
    EXPECT_TRUE(claims.Reserve("/w/x.rep"));
    EXPECT_TRUE(claims.Claim("/w/x.rep", "c/x.rep", &holder));
    claims.Drop("/w/x.rep");
    EXPECT_FALSE(claims.Reserve("/w/x.rep")); // a claim stays
}

} // namespace
