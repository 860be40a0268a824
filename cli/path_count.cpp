// The count ahead: a second path source over the same arguments.
#include "path_count.h"

#include "path_source.h"

#include <algorithm>
#include <system_error>

// Walks the arguments in a second thread and publishes the total through atomics, so Counted never
// waits. Stop raises a flag that the walk checks between paths, then joins the thread. The thread
// holds only a pointer to the arguments, so they must outlive it.
PathCount::~PathCount() {
    Stop();
}

void PathCount::Start(const std::vector<std::string>& arguments, bool followLinks) {
    if (std::find(arguments.begin(), arguments.end(), "-") != arguments.end()) {
        return;
    }
    try {
        thread_ = std::thread(&PathCount::Count, this, &arguments, followLinks);
    } catch (const std::system_error&) {
    }
}

void PathCount::Count(const std::vector<std::string>* arguments, bool followLinks) {
    std::atomic<bool> typing{false};
    try {
        PathSource source(
            *arguments, false, followLinks, -1, [] {}, &typing);
        SourcePath next;
        uint64_t total = 0;
        while (!stopped_.load(std::memory_order_relaxed) && source.Next(&next)) {
            total++;
        }
        // The total is stored before the flag, so a reader that sees the flag set also gets the
        // finished total.
        total_.store(total);
        counted_.store(!stopped_.load());
    } catch (const std::bad_alloc&) {
    }
}

bool PathCount::Counted(uint64_t* total) const {
    if (!counted_.load()) {
        return false;
    }
    *total = total_.load();
    return true;
}

void PathCount::Stop() {
    stopped_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}
