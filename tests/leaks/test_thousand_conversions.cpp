// A thousand conversions of good and bad replays leave no descriptor open; run under
// valgrind or LeakSanitizer, they leak nothing either.
#include "dialog_conversion.h"
#include "replay_builder.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Builds eight replays, sound and damaged, adds two paths that cannot be opened as files, and
// converts the ten in turn, 1000 conversions in all. The table from MixedReplays gives both the
// bytes of each file and the failures one conversion of it must show. The number of open
// descriptors is taken before and after the loop and must not change.
enum : int { CONVERSIONS = 1000 };

// Each entry of /proc/self/fd that does not start with a dot is an open descriptor of this
// process; the dot test leaves out "." and "..".
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            count += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return count - 1; // the one opendir holds
}

struct Replay {
    const char* name;
    ReplayDescription description;
    size_t keptBytes; // the file is cut to this many bytes; 0 keeps it whole
    int failures;     // times the unpacking failure is shown for one conversion
};

ReplayDescription Described(Encoder encoder, uint32_t options) {
    ReplayDescription d;
    d.encoder = encoder;
    d.options = options;
    d.turnsBytes = 2000;
    return d;
}

std::vector<Replay> MixedReplays() {
    std::vector<Replay> replays = {
        {"good-sdk.rep", Described(ENCODER_SDK, 0), 0, 0},
        {"good-four-liblzma.rep", Described(ENCODER_LIBLZMA, 0x20), 0, 0},
        {"truncated.rep", Described(ENCODER_SDK, 0), 0, 1},
        {"bad-props.rep", Described(ENCODER_SDK, 0), 0, 1},
        {"bad-first-byte.rep", Described(ENCODER_LIBLZMA, 0), 0, 1},
        {"huge-count.rep", Described(ENCODER_SDK, 0), 0, 0},
        {"short.rep", Described(ENCODER_SDK, 0), 37, 1},
        {"huge-dictionary.rep", Described(ENCODER_LIBLZMA, 0x20), 0, 0},
    };
    // The indices are positions in the table above, so a row inserted before one of these moves
    // the damage to another replay.
    replays[2].description.truncate = true;
    replays[2].description.keptStreamBytes = 400;
    replays[3].description.overridePropsByte = true;
    // The largest properties byte LZMA allows is (4 × 5 + 4) × 9 + 8 = 224, so 225 is just out of
    // range.
    replays[3].description.claimedPropsByte = 225;
    replays[4].description.overrideFirstStreamByte = true;
    replays[4].description.claimedFirstStreamByte = 0x80;
    replays[5].description.recordWords = {0xFFFFFFFF, 1, 2, 3};
    replays[7].description.overrideDictSize = true;
    replays[7].description.claimedDictSize = 0xFFFFFFFF;
    return replays;
}

TEST(ThousandConversions, LeaveNoDescriptorOpen) {
    ScratchDir dir;
    std::vector<Replay> replays = MixedReplays();
    std::vector<std::string> paths;
    for (const Replay& replay : replays) {
        std::vector<uint8_t> bytes = BuildReplay(replay.description);
        if (replay.keptBytes) {
            bytes.resize(replay.keptBytes);
        }
        paths.push_back(dir.File(replay.name));
        ASSERT_TRUE(WriteFileBytes(paths.back(), bytes));
    }
    // Neither opens: a missing replay and a folder.
    paths.push_back(dir.File("missing.rep"));
    paths.push_back(dir.File("folder.rep"));
    ASSERT_EQ(mkdir(paths.back().c_str(), 0755), 0);

    int before = OpenDescriptors();
    int failures = 0;
    int expectedFailures = 0;
    for (int i = 0; i < CONVERSIONS; i++) {
        size_t which = size_t(i) % paths.size();
        failures += ConvertAndCountFailures(paths[which]);
        // Paths follow the order of the table, so indices 8 and 9 are the missing file and the
        // folder, which show no failure. The four replays with one failure come round 100 times
        // each: 400 in total.
        expectedFailures += which < replays.size() ? replays[which].failures : 0;
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(failures, expectedFailures);
    std::string text;
    // The counts above would also match if good replays wrote nothing; the fourth deck of a good
    // one shows that decks were written.
    EXPECT_TRUE(ReadFileText(dir.File("good-four-liblzma.rep4.ydk"), &text));
}

} // namespace
