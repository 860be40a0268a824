// Drawing the bar with a carriage return and erase-to-end-of-line, cut to the terminal's width.
#include "progress_bar.h"

#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Builds each drawing as one string, the erase codes and then the bar, and writes it to standard
// error in one call. The width of the last drawing, kept in drawnColumns_, tells whether a bar is
// on screen and how many rows it may now fill. Update and Clear both erase by that width, and
// Clear sets it back to 0, so a second Clear writes nothing.
static const char ERASE_LINE[] = "\r\033[K";
// Moving up keeps the column, so this clears a whole row only after the carriage return in
// ERASE_LINE.
static const char ERASE_LINE_ABOVE[] = "\033[A\033[K";

static const unsigned BAR_CELLS = 24;
static const unsigned DEFAULT_COLUMNS = 80;

static const std::chrono::milliseconds REDRAW_INTERVAL(100);

ProgressBar::ProgressBar(bool shown) : shown_(shown) {
    start_ = std::chrono::steady_clock::now();
    // Counting from the start delays the first bar by one interval, so a run shorter than that
    // draws none.
    lastDrawing_ = start_;
}

static size_t TerminalColumns() {
    struct winsize size;
    // A reported width of 0 also falls back to the default, which keeps Erasing from dividing by
    // zero.
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col ? size.ws_col
                                                                       : DEFAULT_COLUMNS;
}

static std::string TimeText(double seconds) {
    // Rounds to the nearest second: 59.6 gives "1:00", and 3725 gives "1:02:05".
    unsigned long whole = static_cast<unsigned long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        snprintf(text, sizeof text, "%lu:%02lu:%02lu", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        snprintf(text, sizeof text, "%lu:%02lu", whole / 60, whole % 60);
    }
    return text;
}

// A terminal made narrower since the drawing has wrapped the bar onto more rows,
// the cursor on the last: those above are erased too.
std::string ProgressBar::Erasing(size_t columns) const {
    std::string erasing = ERASE_LINE;
    // A bar of 79 columns on a terminal now 30 wide fills (79 + 29) / 30 = 3 rows, so two rows
    // above are erased.
    for (size_t rows = (drawnColumns_ + columns - 1) / columns; rows > 1; rows--) {
        erasing += ERASE_LINE_ABOVE;
    }
    return erasing;
}

void ProgressBar::Update(uint64_t done, uint64_t total, bool totalKnown) {
    auto now = std::chrono::steady_clock::now();
    if (!shown_ || now - lastDrawing_ < REDRAW_INTERVAL) {
        return;
    }
    lastDrawing_ = now;
    size_t columns = TerminalColumns();
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? double(done) / seconds : 0;
    // One column short of the width, so the terminal never wraps the line.
    size_t room = columns - 1;
    char numbers[128];
    std::string bar;
    if (totalKnown) {
        // When `done` passes `total`, this stays 0 instead of wrapping, and `filled` stays within
        // BAR_CELLS.
        uint64_t left = total > done ? total - done : 0;
        // 50 of 200 fills 24 * 50 / 200 = 6 cells.
        unsigned filled = total ? unsigned(BAR_CELLS * (total - left) / total) : 0;
        snprintf(numbers, sizeof numbers, "%llu of %llu replays, %.0f/s, ",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                 rate);
        bar = numbers;
        bar += rate > 0 ? TimeText(double(left) / rate) + " left" : "--:-- left";
        // A narrow terminal loses the bar before the numbers.
        std::string cells =
            "[" + std::string(filled, '#') + std::string(BAR_CELLS - filled, '.') + "] ";
        if (cells.size() + bar.size() <= room) {
            bar = cells + bar;
        }
    } else {
        snprintf(numbers, sizeof numbers, "%llu replays, %.0f/s",
                 static_cast<unsigned long long>(done), rate);
        bar = numbers;
    }
    if (bar.size() > room) {
        bar.resize(room);
    }
    std::string drawing = drawnColumns_ ? Erasing(columns) : std::string(ERASE_LINE);
    drawing += bar;
    fwrite(drawing.data(), 1, drawing.size(), stderr);
    drawnColumns_ = bar.size();
}

void ProgressBar::Clear() {
    if (drawnColumns_) {
        std::string erasing = Erasing(TerminalColumns());
        fwrite(erasing.data(), 1, erasing.size(), stderr);
        drawnColumns_ = 0;
    }
}
