// The progress bar on standard error, only when standard error is a terminal: redrawn at most
// ten times a second, cut to the terminal's width as it is at each drawing. Until every
// replay of the run is known it says how many are done and how fast; then done of total,
// a bar, and the time left; a terminal too narrow for both loses the bar first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <string>

class ProgressBar {
  public:
    explicit ProgressBar(bool shown);
    bool Shown() const {
        return shown_;
    }
    // Redraws the bar when a tenth of a second has passed since the last drawing. `total`
    // counts the replays of the run once `totalKnown`.
    void Update(uint64_t done, uint64_t total, bool totalKnown);
    // Erases the bar, if it is drawn, before other text goes to the terminal.
    void Clear();

  private:
    // What erases the drawn bar on a terminal now `columns` wide.
    std::string Erasing(size_t columns) const;

    bool shown_;
    size_t drawnColumns_ = 0; // 0: no bar drawn
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawing_;
};
