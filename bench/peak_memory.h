// Peak memory of one conversion, measured in a fresh child process of this program.
#pragma once

#include <stdint.h>

// The argument that makes this program a measuring child: PEAK_CHILD_ARGUMENT WARMUP [REPLAY].
// The child converts the small replay WARMUP, so that the code is resident, then REPLAY, and
// prints its peak resident size in KiB.
inline constexpr char PEAK_CHILD_ARGUMENT[] = "--convert-once";

int RunPeakChild(int argc, char** argv);

// Peak resident bytes of a child converting `warmup` and then `replay` (or only `warmup` when
// `replay` is null), or 0 when the child failed.
uint64_t MeasurePeakResident(const char* warmup, const char* replay);
