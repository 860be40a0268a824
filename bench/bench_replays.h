// The benchmark's replays: realistic files in a folder of their own, made by the fixture
// generator and compressed by the LZMA SDK's encoder with its usual settings.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct BenchReplays {
    std::string folder;
    std::vector<std::string> paths;    // the replay files
    std::vector<uint32_t> bodySizes;   // per path
    std::vector<uint32_t> fileSizes;   // per path
    std::vector<uint32_t> deckLengths; // per path: the bytes of each of its deck files, in order
    uint32_t deckCount = 0;            // deck files per replay
};

enum : uint32_t { REPLAYS_PER_SET = 1000 };

// Writes `count` replays of about `turnsBytes` of turns data into a fresh folder under `base`;
// `hugeDictionary` makes the properties claim a 4 GiB dictionary.
BenchReplays MakeBenchReplays(const std::string& base, const std::string& name, uint32_t turnsBytes,
                              bool hugeDictionary, uint32_t count);

void RemoveBenchReplays(const BenchReplays& replays);
