// The decoding floor as a benchmark: every replay of a set through ConvertAtTheFloor.
#pragma once

#include "bench_replays.h"

#include <benchmark/benchmark.h>

void FloorAll(benchmark::State& state, const BenchReplays* replays);
