// The memory the workers share. Each replay reserves its worst case before it allocates any of
// it, and keeps reserved what it still holds for the ordered stage until that stage is done
// with it. A replay waits only before it holds anything, and only once the replays its worker
// did before it are handed to the ordered stage, so no worker holds memory while it waits; and
// the replay the ordered stage waits for never waits for what the replays finished after it
// hold, so the run cannot deadlock.
#pragma once

#include "run_stop.h"

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>

class MemoryBudget {
  public:
    // `total` bytes; a requested stop ends every wait.
    MemoryBudget(uint64_t total, const RunStop* stop);
    uint64_t Total() const {
        return total_;
    }
    // Waits until `bytes` (at most Total()) fit beside what is reserved, and reserves them for
    // the replay numbered `number` in the given order; `beforeWait` runs, without the budget's
    // lock, before the first wait. False, with nothing reserved, when the run stops first.
    bool Reserve(uint64_t bytes, uint64_t number, const std::function<void()>& beforeWait);
    // After its worker: of the `reserved` bytes of a replay, keeps `held` reserved for what the
    // replay holds until the ordered stage has reported it, and gives the rest back.
    void Keep(uint64_t reserved, uint64_t held);
    // Reserves `bytes` for a replay's bookkeeping from when it is found until it is reported,
    // waiting while the replays found and not yet reported take half of the budget (unless
    // they take none). The bytes count as held, so the replay the ordered stage waits for is
    // never held up by them. `TryReserveFound` does not wait. False when the run stops first.
    bool TryReserveFound(uint64_t bytes);
    bool ReserveFound(uint64_t bytes);
    // Keeps `bytes` more for the rest of the run, without waiting: as held, so that the
    // replay the ordered stage waits for can always go on.
    void KeepForTheRun(uint64_t bytes);
    // After the ordered stage: gives back `held` bytes, of which `found` bytes of bookkeeping,
    // and notes `next`, the number of the replay the ordered stage waits for now.
    void Release(uint64_t held, uint64_t found, uint64_t next);
    // Wakes the waits, once a stop has been requested.
    void Interrupt();

  private:
    const uint64_t total_;
    const RunStop* stop_;
    std::mutex lock_;
    std::condition_variable freed_;
    uint64_t reserved_ = 0; // by the replays in the workers and those waiting for the report
    uint64_t held_ = 0;     // the part of it the workers are done with
    uint64_t found_ = 0;    // the part of it the replays found and not yet reported keep
    uint64_t next_ = 0;
    bool nextWaiting_ = false; // the replay numbered `next_` waits: it goes before any other
    unsigned waiting_ = 0;
};

// The default budget: half of what the process may use once the stacks of `threads` threads and
// its own room are set aside, rounded down to whole MiB.
uint64_t DefaultMemoryBudget(unsigned threads);

// `workers`, or fewer, so that their stacks and those of `otherThreads` more take at most a
// quarter of what the process may use; at least 1.
unsigned WorkersThatFit(unsigned workers, unsigned otherThreads);
