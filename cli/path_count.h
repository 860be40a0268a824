// Counting the replays of a run ahead of the workers, in a thread of its own: the same walk as
// the path source's, names and entry types only, so that the progress bar has a total early.
// A run that reads paths from standard input is not counted ahead.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class PathCount {
  public:
    ~PathCount();
    // Starts counting what `arguments` name, following links in walks when `followLinks`,
    // unless one is "-"; nothing when no thread starts.
    void Start(const std::vector<std::string>& arguments, bool followLinks);
    // True, with the count in `*total`, once every replay has been counted.
    bool Counted(uint64_t* total) const;
    // Ends the count, done or not.
    void Stop();

  private:
    void Count(const std::vector<std::string>* arguments, bool followLinks);

    std::thread thread_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> counted_{false};
    std::atomic<uint64_t> total_{0};
};
