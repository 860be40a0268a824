// The progress bar on standard error: done of total, replays a second and the time left,
// redrawn at most ten times a second, only when standard error is a terminal.
#pragma once

#include <stdint.h>

#include <chrono>

class ProgressBar {
  public:
    explicit ProgressBar(bool shown);
    bool Shown() const {
        return shown_;
    }
    // Redraws the bar when a tenth of a second has passed since the last drawing.
    void Update(uint64_t done, uint64_t total);
    // Erases the bar, if it is drawn, before other text goes to the terminal.
    void Clear();

  private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawing_;
};
