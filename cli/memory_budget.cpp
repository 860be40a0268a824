// The workers' shared memory budget.
#include "memory_budget.h"

#include "memory_limit.h"

// Counts promised bytes, not allocations, under one mutex. A replay's bytes enter through Reserve,
// become held in Keep and leave in Release, which also names the next replay in line; bookkeeping
// bytes enter already held. reserved_ includes held_, which includes found_, and all are unsigned,
// so giving back more than was taken would wrap them. Waiters share one condition variable and
// test their own condition again after each wake.
enum : uint64_t {
    MIB = 1 << 20,
};

MemoryBudget::MemoryBudget(uint64_t total, const RunStop* stop) : total_(total), stop_(stop) {}

bool MemoryBudget::Reserve(uint64_t bytes, uint64_t number,
                           const std::function<void()>& beforeWait) {
    std::unique_lock<std::mutex> hold(lock_);
    bool waited = false;
    for (;;) {
        bool isNext = number == next_;
        if (stop_->Requested()) {
            nextWaiting_ = nextWaiting_ && !isNext;
            return false;
        }
        // What finished replays hold goes only once the replay the report waits for is done:
        // that one may count it as free, or it would wait for itself.
        uint64_t taken = isNext ? reserved_ - held_ : reserved_;
        // With a total of 100, 90 reserved and 40 of that held, the next replay sees 50 free and
        // any other sees 10. Others also stand back while the next one waits, even if they would
        // fit. The inner choice stops the subtraction at 0, as reserved_ can pass total_.
        if (bytes <= total_ - (taken < total_ ? taken : total_) && (isNext || !nextWaiting_)) {
            reserved_ += bytes;
            nextWaiting_ = nextWaiting_ && !isNext;
            return true;
        }
        if (!waited) {
            waited = true;
            hold.unlock();
            beforeWait();
            hold.lock();
            // Bytes may have been freed while the lock was open, and nobody was counted as waiting
            // then to be woken, so everything is tested again before sleeping.
            continue;
        }
        nextWaiting_ = nextWaiting_ || isNext;
        waiting_++;
        freed_.wait(hold);
        waiting_--;
    }
}

void MemoryBudget::Keep(uint64_t reserved, uint64_t held) {
    std::lock_guard<std::mutex> hold(lock_);
    reserved_ -= reserved - held;
    held_ += held;
    if (waiting_) {
        freed_.notify_all();
    }
}

bool MemoryBudget::TryReserveFound(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (found_ && found_ + bytes > total_ / 2) {
        return false;
    }
    found_ += bytes;
    reserved_ += bytes;
    held_ += bytes;
    return true;
}

bool MemoryBudget::ReserveFound(uint64_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    // With a total of 100 and 40 found, 10 more fit and 11 wait; when none are found, any size
    // passes, so one large request cannot wait forever.
    while (found_ && found_ + bytes > total_ / 2) {
        if (stop_->Requested()) {
            return false;
        }
        waiting_++;
        freed_.wait(hold);
        waiting_--;
    }
    found_ += bytes;
    reserved_ += bytes;
    held_ += bytes;
    return true;
}

void MemoryBudget::KeepForTheRun(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    reserved_ += bytes;
    held_ += bytes;
}

void MemoryBudget::Release(uint64_t held, uint64_t found, uint64_t next) {
    std::lock_guard<std::mutex> hold(lock_);
    reserved_ -= held + found;
    held_ -= held + found;
    found_ -= found;
    if (next != next_) {
        next_ = next;
        nextWaiting_ = false;
    }
    if (waiting_) {
        freed_.notify_all();
    }
}

void MemoryBudget::Interrupt() {
    // Taking the lock means that a thread which has just seen no stop is already asleep when the
    // wake is sent, and so cannot miss it.
    std::lock_guard<std::mutex> hold(lock_);
    freed_.notify_all();
}

uint64_t DefaultMemoryBudget(unsigned threads) {
    uint64_t usable = UsableMemory();
    uint64_t room = uint64_t(threads) * THREAD_STACK_SIZE + PROCESS_ROOM;
    uint64_t half = usable > room ? (usable - room) / 2 : 0;
    // Less than 1 MiB is kept as it is, since rounding down would make it 0.
    return half >= MIB ? half & ~(MIB - 1) : half;
}

unsigned WorkersThatFit(unsigned workers, unsigned otherThreads) {
    uint64_t stacks = UsableMemory() / 4 / THREAD_STACK_SIZE;
    uint64_t fit = stacks > otherThreads ? stacks - otherThreads : 1;
    return workers < fit ? workers : unsigned(fit);
}
