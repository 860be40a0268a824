// Making and removing the benchmark's replay folders.
#include "bench_replays.h"

#include "replay_builder.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds a few distinct replays in memory and writes them in rotation under as many paths as
// asked, recording for each path the sizes that the floor and the memory limits need. The folder
// name carries the process id, and the folder stays until RemoveBenchReplays gets the same set.
// Failing to make the folder or a file ends the process.
enum : uint32_t {
    DISTINCT_REPLAYS = 8,
    SDK_USUAL_DICTIONARY = 1u << 24, // the SDK encoder's level 5
};

// The two decks mirror each other around the seed: seed 3 gives 43 main and 3 extra codes, then 57
// and 12, so the totals stay at 100 and 15.
static ReplayDescription Describe(uint32_t turnsBytes, bool hugeDictionary, uint32_t seed) {
    ReplayDescription d;
    d.encoder = ENCODER_SDK;
    d.lzma.dictSize = SDK_USUAL_DICTIONARY;
    d.seed = seed;
    // Two decks of 40 to 60 main and up to 15 extra codes.
    d.decks = {RealisticDeck(40 + seed % 21, seed % 16, seed),
               RealisticDeck(60 - seed % 21, 15 - seed % 16, seed + 100)};
    d.turnsBytes = turnsBytes;
    d.overrideDictSize = hugeDictionary;
    d.claimedDictSize = 0xFFFFFFFF;
    return d;
}

BenchReplays MakeBenchReplays(const std::string& base, const std::string& name, uint32_t turnsBytes,
                              bool hugeDictionary, uint32_t count) {
    BenchReplays replays;
    replays.folder = base + "/pelmora-bench-" + name + "-" + std::to_string(getpid());
    // An existing folder is an error too, so a base and name can be used only once per process
    // until removed. This matters because removal empties the whole folder.
    if (mkdir(replays.folder.c_str(), 0755) != 0) {
        perror(replays.folder.c_str());
        exit(1);
    }
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint32_t> bodySizes;
    std::vector<std::vector<uint32_t>> lengths;
    // With a count of 0 neither loop runs, so `i % distinct` never divides by zero.
    uint32_t distinct = count < DISTINCT_REPLAYS ? count : DISTINCT_REPLAYS;
    for (uint32_t i = 0; i < distinct; i++) {
        ReplayDescription d = Describe(turnsBytes, hugeDictionary, i + 1);
        files.push_back(BuildReplay(d));
        bodySizes.push_back(uint32_t(BuildReplayBody(d).size()));
        std::vector<uint32_t> decks;
        for (const DeckCodes& deck : d.decks) {
            decks.push_back(uint32_t(ExpectedDeckText(deck).size()));
        }
        lengths.push_back(decks);
        replays.deckCount = uint32_t(decks.size());
    }
    for (uint32_t i = 0; i < count; i++) {
        std::string path = replays.folder + "/match" + std::to_string(i) + ".rep";
        if (!WriteFileBytes(path, files[i % distinct])) {
            perror(path.c_str());
            exit(1);
        }
        replays.paths.push_back(path);
        replays.bodySizes.push_back(bodySizes[i % distinct]);
        replays.fileSizes.push_back(uint32_t(files[i % distinct].size()));
        for (uint32_t length : lengths[i % distinct]) {
            // The lengths lie flat, deckCount per path: with two decks, those of path 3 are at 6
            // and 7. FloorAll indexes them this way.
            replays.deckLengths.push_back(length);
        }
    }
    return replays;
}

// Goes by the folder's listing and not by `paths`, so deck files written beside the replays are
// deleted as well. Names starting with a dot are skipped, and one left behind would make the final
// rmdir fail silently.
void RemoveBenchReplays(const BenchReplays& replays) {
    if (DIR* dir = opendir(replays.folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                unlink((replays.folder + "/" + entry->d_name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(replays.folder.c_str());
}
