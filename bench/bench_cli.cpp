// The command as a whole process: `pelmora -j 1` on 1,000 replays against the decoding floor,
// the speed-up of N workers on 10,000 replays of 4 to 64 KiB bodies, the peak memory of that
// batch on every processor against the workers' bound, and the peak memory of 16 body bombs at
// -j 16 against their memory budget, and that of 400 replays whose decoder tables are the
// largest at -j 32 against theirs. PELMORA_COMMAND is its path.
#include "bench_replays.h"
#include "floor_benchmark.h"
#include "median_reporter.h"
#include "replay_builder.h"
#include "run_command.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

enum : uint32_t {
    KIB = 1024,
    FLOOR_TURNS_BYTES = 64 * KIB,
    BATCH_SETS = 10, // of REPLAYS_PER_SET replays each, bodies from 4 to 64 KiB
    BATCH_TURNS_MIN = 4 * KIB,
    BATCH_TURNS_MAX = 64 * KIB,
    // What one conversion may hold beyond its file and body, as in the conversion benchmark.
    PEAK_ALLOWANCE = 128 * KIB,
    BATCH_PEAK_BASE = 8 * 1024 * KIB,
    // Bombs: bodies of 64 MiB less the room of their files, one deck of zero codes, whose
    // worst case (file, body and deck text) is then just under 256 MiB, so that the budget
    // holds two at a time; the peak may pass the budget by what the process holds besides.
    BOMBS = 16,
    BOMB_BODY_SIZE = 64 * 1024 * KIB - 64 * KIB,
    BOMB_BUDGET = 512 * 1024 * KIB,
    BOMB_ALLOWANCE = 64 * 1024 * KIB,
    // Replays at lc = 8 and lp = 4, whose decoder takes two tables of 6.3 MB each: more jobs
    // than the budget holds at once. Their peak is held against the budget and the base, the
    // peak of the same run over one small replay.
    WIDE_REPLAYS = 400,
    WIDE_JOBS = 32,
    WIDE_BUDGET = 64 * 1024 * KIB,
};

static uint32_t ProcessorsThere() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return uint32_t(CPU_COUNT(&set));
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1;
}

static std::vector<std::string> Command(uint32_t jobs, const std::string& folder) {
    return {PELMORA_COMMAND, "-q", "-j", std::to_string(jobs), folder};
}

static BenchReplays MakeBombs(const std::string& root) {
    BenchReplays bombs;
    bombs.folder = root + "/bombs";
    mkdir(bombs.folder.c_str(), 0755);
    ReplayDescription description;
    DeckCodes zeros;
    // The lead block, the options word, the counts and the second deck take a few bytes more.
    zeros.main.assign(BOMB_BODY_SIZE / 4, 0);
    description.decks = {zeros, DeckCodes{{7}, {8}}};
    std::vector<uint8_t> replay = BuildReplay(description);
    for (uint32_t i = 0; i < BOMBS; i++) {
        bombs.paths.push_back(bombs.folder + "/bomb" + std::to_string(i) + ".rep");
        WriteFileBytes(bombs.paths.back(), replay);
    }
    return bombs;
}

static BenchReplays MakeWideContextReplays(const std::string& root) {
    BenchReplays wide;
    wide.folder = root + "/wide";
    mkdir(wide.folder.c_str(), 0755);
    ReplayDescription description;
    description.lzma.lc = 8;
    description.lzma.lp = 4;
    std::vector<uint8_t> replay = BuildReplay(description);
    for (uint32_t i = 0; i < WIDE_REPLAYS; i++) {
        wide.paths.push_back(wide.folder + "/wide" + std::to_string(i) + ".rep");
        WriteFileBytes(wide.paths.back(), replay);
    }
    return wide;
}

// The peak of `-j WIDE_JOBS --memory WIDE_BUDGET --dry-run` over `path`.
static uint64_t WideRunPeak(const std::string& path) {
    return MeasureCommandPeak({PELMORA_COMMAND, "-q", "-j", std::to_string(WIDE_JOBS), "--memory",
                               std::to_string(WIDE_BUDGET / KIB) + "K", "--dry-run", path});
}

static void RunPelmora(benchmark::State& state, uint32_t jobs, const std::string* folder) {
    for (auto _ : state) {
        if (!RunCommand(Command(jobs, *folder))) {
            state.SkipWithError("pelmora did not convert every replay");
            return;
        }
    }
}

static void Register(const std::string& name,
                     void (*function)(benchmark::State&, uint32_t, const std::string*),
                     uint32_t jobs, const std::string* folder) {
    benchmark::RegisterBenchmark(name.c_str(), function, jobs, folder)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], LAUNCHER_ARGUMENT) == 0) {
        return RunLauncher(argc, argv);
    }
    const char* base = getenv("PELMORA_BENCH_DIR");
    std::string root = std::string(base && *base ? base : "/tmp") + "/pelmora-bench-cli-" +
                       std::to_string(getpid());
    if (mkdir(root.c_str(), 0755) != 0) {
        perror(root.c_str());
        return 1;
    }

    BenchReplays floorSet =
        MakeBenchReplays(root, "floor", FLOOR_TURNS_BYTES, false, REPLAYS_PER_SET);
    std::string batchFolder = root + "/batch";
    mkdir(batchFolder.c_str(), 0755);
    std::vector<BenchReplays> batchSets;
    uint32_t largestFile = 0, largestBody = 0;
    for (uint32_t i = 0; i < BATCH_SETS; i++) {
        uint32_t turns =
            BATCH_TURNS_MIN + (BATCH_TURNS_MAX - BATCH_TURNS_MIN) * i / (BATCH_SETS - 1);
        batchSets.push_back(
            MakeBenchReplays(batchFolder, std::to_string(turns), turns, false, REPLAYS_PER_SET));
        for (size_t j = 0; j < batchSets.back().paths.size(); j++) {
            largestFile = std::max(largestFile, batchSets.back().fileSizes[j]);
            largestBody = std::max(largestBody, batchSets.back().bodySizes[j]);
        }
    }

    uint32_t processors = ProcessorsThere();
    std::vector<uint32_t> jobCounts = {1};
    for (uint32_t jobs : {2u, 4u, processors}) {
        if (jobs <= processors && jobs > jobCounts.back()) {
            jobCounts.push_back(jobs);
        }
    }

    Register("cli/64KiB", RunPelmora, 1, &floorSet.folder);
    benchmark::RegisterBenchmark("floor/64KiB", FloorAll, &floorSet)
        ->Iterations(1)
        ->Repetitions(5)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (uint32_t jobs : jobCounts) {
        Register("batch/jobs=" + std::to_string(jobs), RunPelmora, jobs, &batchFolder);
    }
    std::map<std::string, double> medians = RunForMedians(&argc, argv);

    uint64_t peak = MeasureCommandPeak(Command(processors, batchFolder));
    BenchReplays bombs = MakeBombs(root);
    uint64_t bombPeak =
        MeasureCommandPeak({PELMORA_COMMAND, "-q", "-j", std::to_string(BOMBS), "--memory",
                            std::to_string(BOMB_BUDGET / KIB) + "K", bombs.folder});
    uint64_t bound =
        uint64_t(processors) * (largestFile + largestBody + PEAK_ALLOWANCE) + BATCH_PEAK_BASE;

    double floor = medians["floor/64KiB"];
    printf("cli/floor 64KiB: %.2f\n", floor > 0 ? medians["cli/64KiB"] / floor : 0);
    double serial = medians["batch/jobs=1"];
    for (uint32_t jobs : jobCounts) {
        if (jobs > 1) {
            double parallel = medians["batch/jobs=" + std::to_string(jobs)];
            printf("batch/serial jobs=%u: %.2f\n", jobs, parallel > 0 ? serial / parallel : 0);
        }
    }
    printf("batch peak memory jobs=%u: %llu KiB of %llu\n", processors,
           (unsigned long long)(peak / KIB), (unsigned long long)(bound / KIB));
    printf("bomb peak memory jobs=%u: %llu KiB of %llu\n", unsigned(BOMBS),
           (unsigned long long)(bombPeak / KIB),
           (unsigned long long)((BOMB_BUDGET + BOMB_ALLOWANCE) / KIB));
    RemoveBenchReplays(bombs);

    BenchReplays wide = MakeWideContextReplays(root);
    uint64_t widePeak = WideRunPeak(wide.folder);
    uint64_t wideBase = WideRunPeak(wide.paths[0]);
    printf("wide-context peak memory jobs=%u: %llu KiB of %llu (budget %llu, base %llu)\n",
           unsigned(WIDE_JOBS), (unsigned long long)(widePeak / KIB),
           (unsigned long long)((WIDE_BUDGET + wideBase) / KIB),
           (unsigned long long)(WIDE_BUDGET / KIB), (unsigned long long)(wideBase / KIB));
    RemoveBenchReplays(wide);

    RemoveBenchReplays(floorSet);
    for (const BenchReplays& set : batchSets) {
        RemoveBenchReplays(set);
    }
    rmdir(batchFolder.c_str());
    rmdir(root.c_str());
    return 0;
}
