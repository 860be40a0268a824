// The decoding floor over a whole set of replays, once an iteration.
#include "floor_benchmark.h"

#include "decoding_floor.h"

void FloorAll(benchmark::State& state, const BenchReplays* replays) {
    for (auto _ : state) {
        for (size_t i = 0; i < replays->paths.size(); i++) {
            if (!ConvertAtTheFloor(replays->paths[i].c_str(), replays->bodySizes[i],
                                   &replays->deckLengths[i * replays->deckCount],
                                   replays->deckCount)) {
                state.SkipWithError("the floor could not unpack a replay");
                return;
            }
        }
    }
}
