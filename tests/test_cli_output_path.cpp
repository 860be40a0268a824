// A replay's path below the output folder: folders kept, nothing that leads out of it.
#include "output_path.h"

#include <gtest/gtest.h>

namespace {

// A table of paths is put through PathBelowOutput, which tells whether a path may be used and
// writes its cleaned form to a string.
struct PathCase {
    const char* path;
    bool below;
    const char* expected;
};

const PathCase CASES[] = {
    {"x.rep", true, "x.rep"},
    {"a/b/x.rep", true, "a/b/x.rep"},
    {"/srv/up/x.rep", true, "srv/up/x.rep"},
    {"./alice/final.rep", true, "alice/final.rep"},
    {"a//./b///x.rep", true, "a/b/x.rep"},
    {"...rep", true, "...rep"},
    {"a/..rep/x", true, "a/..rep/x"},
    {"../x.rep", false, ""},
    {"a/../x.rep", false, ""},
    {"a/..", false, ""},
    {"/..", false, ""},
};

TEST(PathBelowOutput, KeepsFoldersAndRefusesWhatLeadsOut) {
    for (const PathCase& c : CASES) {
        SCOPED_TRACE(c.path);
        std::string below = "left over";
        EXPECT_EQ(PathBelowOutput(c.path, &below), c.below);
        // The string starts with other text, so an accepted path must replace it. After a refusal
        // it is not checked.
        if (c.below) {
            EXPECT_EQ(below, c.expected);
        }
    }
}

} // namespace
