// ConvertReplayFile on 1,000 replays against the decoding floor, for bodies of about 4 KiB,
// 64 KiB and 1 MiB, and the peak memory of one conversion. Built once per decoder; the
// ratio lines at the end are labelled RATIO_LABEL.
#include "bench_replays.h"
#include "convert_replay.h"
#include "floor_benchmark.h"
#include "median_reporter.h"
#include "peak_memory.h"
#include "replay_builder.h"
#include "unpack_failure.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// Builds two kinds of replay set per body size, a full one with the usual dictionary and a single
// replay claiming a huge one, then checks peak memory, times the full sets, prints the ratios and
// deletes the folders. The memory checks measure fresh children of this same executable, which
// main recognises by PEAK_CHILD_ARGUMENT. Conversion and floor run over the same files, so their
// medians can be divided. The exit code reflects the memory checks alone, whatever the ratios are.
enum : uint32_t {
    PEAK_ALLOWANCE = 128 * 1024,
    KIB = 1024,
};

struct BodyCase {
    const char* label;
    uint32_t turnsBytes;
};

static const BodyCase BODY_CASES[] = {
    {"4KiB", 4 * KIB},
    {"64KiB", 64 * KIB},
    {"1MiB", 1024 * KIB},
};

// One iteration converts the whole set, so the reported time is for all its paths together, not
// for one replay.
static void ConvertAll(benchmark::State& state, const BenchReplays* replays) {
    for (auto _ : state) {
        for (const std::string& path : replays->paths) {
            ReplayPath buffer;
            snprintf(buffer, sizeof buffer, "%s", path.c_str());
            ConvertReplayFile(buffer, ShowUnpackFailure);
        }
    }
}

// The peak memory one conversion adds to a child that has converted a tiny replay; gives 1
// when it stays within the file, the body, the dictionary the decoder may keep, and the allowance.
static int CheckPeakMemory(const char* warmup, const BodyCase& body, const BenchReplays& replays,
                           const char* dictionaryClaim) {
    uint64_t baseline = MeasurePeakResident(warmup, nullptr);
    uint64_t peak = MeasurePeakResident(warmup, replays.paths[0].c_str());
    uint32_t fileSize = replays.fileSizes[0];
    uint32_t bodySize = replays.bodySizes[0];
    // The dictionary counts for no more than the body, even when the properties claim 4 GiB. A 20
    // KiB file with a 64 KiB body gets 20 + 64 + 64 + 128 = 276 KiB, or 212 KiB for a decoder that
    // keeps no dictionary.
    uint64_t dictionary = DECODER_KEEPS_DICTIONARY ? bodySize : 0;
    uint64_t limit = uint64_t(fileSize) + bodySize + dictionary + PEAK_ALLOWANCE;
    // The values are unsigned, so a peak below the baseline would wrap to a huge figure without
    // this test.
    uint64_t added = peak > baseline ? peak - baseline : 0;
    // A zero means that the child failed; without these tests a failed run would count as 0 bytes
    // added and pass.
    int within = baseline != 0 && peak != 0 && added <= limit;
    printf("peak %s %s, %s dictionary: %llu KiB added, limit %llu KiB (file %u KiB, body %u "
           "KiB%s)%s\n",
           RATIO_LABEL, body.label, dictionaryClaim, (unsigned long long)(added / KIB),
           (unsigned long long)(limit / KIB), fileSize / KIB, bodySize / KIB,
           DECODER_KEEPS_DICTIONARY ? ", dictionary capped at the body" : "",
           within ? "" : "  OVER THE LIMIT");
    return within;
}

int main(int argc, char** argv) {
    // Must come before any folder is made, as a child only converts and reports. RunPeakChild
    // reads argv[2] unconditionally, hence the count test.
    if (argc >= 3 && strcmp(argv[1], PEAK_CHILD_ARGUMENT) == 0) {
        return RunPeakChild(argc, argv);
    }
    const char* base = getenv("PELMORA_BENCH_DIR");
    if (!base || !*base) {
        base = getenv("TMPDIR");
    }
    std::string folder = base && *base ? base : "/tmp";

    std::vector<BenchReplays> sets;
    std::vector<BenchReplays> hugeDictionarySets;
    for (const BodyCase& body : BODY_CASES) {
        sets.push_back(
            MakeBenchReplays(folder, body.label, body.turnsBytes, false, REPLAYS_PER_SET));
        // One replay is enough here, because CheckPeakMemory reads only the first path and these
        // sets are not timed.
        hugeDictionarySets.push_back(MakeBenchReplays(
            folder, std::string(body.label) + "-huge-dict", body.turnsBytes, true, 1));
    }
    // Placed in the first set's folder so that RemoveBenchReplays deletes it too, but left out of
    // `paths`, so the timed runs don't convert it.
    std::string warmup = sets[0].folder + "/warmup.rep";
    WriteFileBytes(warmup, BuildReplay(ReplayDescription()));

    int memoryWithin = 1;
    for (size_t i = 0; i < sets.size(); i++) {
        // `&=` still makes the call after an earlier failure, so each case prints its line.
        memoryWithin &= CheckPeakMemory(warmup.c_str(), BODY_CASES[i], sets[i], "usual");
        memoryWithin &=
            CheckPeakMemory(warmup.c_str(), BODY_CASES[i], hugeDictionarySets[i], "4 GiB");
    }
    fflush(stdout);

    // The benchmarks keep pointers into `sets`, so the vector must not grow or go away until
    // RunForMedians has returned.
    for (size_t i = 0; i < sets.size(); i++) {
        for (const char* kind : {"conversion", "floor"}) {
            // The medians are looked up by this exact name below; the two spellings must stay in
            // step.
            std::string name = std::string(kind) + "/" + BODY_CASES[i].label;
            benchmark::RegisterBenchmark(name.c_str(), kind[0] == 'c' ? ConvertAll : FloorAll,
                                         &sets[i])
                ->Iterations(1)
                ->Repetitions(5)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    std::map<std::string, double> medians = RunForMedians(&argc, argv);

    for (const BodyCase& body : BODY_CASES) {
        double conversion = medians["conversion/" + std::string(body.label)];
        double floor = medians["floor/" + std::string(body.label)];
        // A benchmark left out by a command line filter has no median and reads as 0, so the ratio
        // prints as 0 instead of dividing by zero.
        printf("%s/floor %s: %.2f\n", RATIO_LABEL, body.label, floor > 0 ? conversion / floor : 0);
    }
    for (size_t i = 0; i < sets.size(); i++) {
        RemoveBenchReplays(sets[i]);
        RemoveBenchReplays(hugeDictionarySets[i]);
    }
    return memoryWithin ? 0 : 1;
}
