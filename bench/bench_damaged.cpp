// ReadReplay through the SDK's decoder on damaged replays against the same replays whole: one
// cut short and one with a corrupt byte in its body, for bodies of about 64 KiB and 16 MiB.
// Ends with one damaged/whole ratio line per size and damage.
#include "load_buffer.h"
#include "median_reporter.h"
#include "replay_builder.h"
#include "replay_format.h"
#include "replay_report.h"
#include "task_memory.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

enum : uint32_t {
    KIB = 1024,
    MIB = 1024 * KIB,
    SDK_USUAL_DICTIONARY = 1u << 24, // the SDK encoder's level 5
    CUT_BYTES = 64,                  // taken off the end of the stream
    CORRUPT_FROM_END = 16,           // the corrupt byte lies 1/16 of the stream before its end
};

struct SizeCase {
    const char* label;
    uint32_t turnsBytes;
};

static const SizeCase SIZE_CASES[] = {
    {"64KiB", 64 * KIB},
    {"16MiB", 16 * MIB},
};

enum Damage { WHOLE, CUT, CORRUPT_BYTE, DAMAGE_COUNT };

struct DamageCase {
    const char* name;
    const char* ratioSuffix; // after the size on the ratio line
    ReplayOutcome outcome;   // what ReadReplay must find
};

static const DamageCase DAMAGE_CASES[DAMAGE_COUNT] = {
    {"whole", "", REPLAY_CONVERTED},
    {"cut", "", REPLAY_DAMAGED},
    {"corrupt-byte", " corrupt byte", REPLAY_DAMAGED},
};

struct LoadedReplay {
    uint8_t* loadBuffer;
    uint32_t length;
};

static std::vector<uint8_t> MakeWholeReplay(uint32_t turnsBytes) {
    ReplayDescription d;
    d.encoder = ENCODER_SDK;
    d.lzma.dictSize = SDK_USUAL_DICTIONARY;
    d.turnsBytes = turnsBytes;
    return BuildReplay(d);
}

// The whole replay's bytes, damaged: the stream ends where the file does.
static std::vector<uint8_t> Damaged(std::vector<uint8_t> file, Damage damage) {
    uint32_t streamBytes = uint32_t(file.size()) - REPLAY_HEADER_SIZE;
    if (damage == CUT) {
        file.resize(file.size() - CUT_BYTES);
    } else if (damage == CORRUPT_BYTE) {
        file[file.size() - streamBytes / CORRUPT_FROM_END] ^= 0xFF;
    }
    return file;
}

static LoadedReplay Load(const std::vector<uint8_t>& file) {
    LoadedReplay replay = {NewLoadBuffer(uint32_t(file.size())), uint32_t(file.size())};
    if (!replay.loadBuffer) {
        fprintf(stderr, "no load buffer for %u bytes\n", replay.length);
        exit(1);
    }
    memcpy(replay.loadBuffer, file.data(), file.size());
    return replay;
}

// Reads the replay once; gives 1 when it has the outcome its damage calls for.
static int CheckOutcome(const LoadedReplay& replay, const char* name, const DamageCase& damage) {
    ReplayReport report;
    TaskFree(ReadReplay(replay.loadBuffer, replay.length, NO_BODY_LIMIT, &report));
    int right = report.outcome == damage.outcome;
    printf("%s: %s, %u of %u body bytes good%s\n", name, ReplayOutcomeWord(report.outcome),
           report.unpackedBodyBytes, report.declaredBodyBytes, right ? "" : "  NOT AS MEANT");
    return right;
}

static void ReadAll(benchmark::State& state, const LoadedReplay* replay) {
    for (auto _ : state) {
        ReplayReport report;
        uint8_t* body = ReadReplay(replay->loadBuffer, replay->length, NO_BODY_LIMIT, &report);
        benchmark::DoNotOptimize(report.unpackedBodyBytes);
        TaskFree(body);
    }
}

int main(int argc, char** argv) {
    std::vector<LoadedReplay> replays;
    int allAsMeant = 1;
    for (const SizeCase& size : SIZE_CASES) {
        std::vector<uint8_t> whole = MakeWholeReplay(size.turnsBytes);
        for (int damage = 0; damage < DAMAGE_COUNT; damage++) {
            std::string name = std::string(DAMAGE_CASES[damage].name) + "/" + size.label;
            replays.push_back(Load(Damaged(whole, Damage(damage))));
            allAsMeant &= CheckOutcome(replays.back(), name.c_str(), DAMAGE_CASES[damage]);
        }
    }
    fflush(stdout);

    for (size_t i = 0; i < replays.size(); i++) {
        std::string name = std::string(DAMAGE_CASES[i % DAMAGE_COUNT].name) + "/" +
                           SIZE_CASES[i / DAMAGE_COUNT].label;
        benchmark::RegisterBenchmark(name.c_str(), ReadAll, &replays[i])
            ->Repetitions(5)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    std::map<std::string, double> medians = RunForMedians(&argc, argv);

    for (const SizeCase& size : SIZE_CASES) {
        double whole = medians[std::string("whole/") + size.label];
        for (int damage = CUT; damage < DAMAGE_COUNT; damage++) {
            double damaged = medians[std::string(DAMAGE_CASES[damage].name) + "/" + size.label];
            printf("damaged/whole %s%s: %.2f\n", size.label, DAMAGE_CASES[damage].ratioSuffix,
                   whole > 0 ? damaged / whole : 0);
        }
    }
    for (const LoadedReplay& replay : replays) {
        FreeLoadBuffer(replay.loadBuffer);
    }
    return allAsMeant ? 0 : 1;
}
