// Ending a run early. SIGINT, SIGTERM or SIGHUP, or a closed standard output, asks for a gentle
// stop: no new replay starts, those in flight finish, and the exit status is 128 + the signal
// (130, 143, 129; 141 for the closed output). SIGQUIT, or a second SIGINT, removes the
// temporary files and ends the process at once, by that signal.
#pragma once

#include "deck_writer.h"

#include <atomic>
#include <functional>
#include <mutex>

class RunStop {
  public:
    RunStop();
    // Blocks the stop signals in this thread and the threads started after it, ignores
    // SIGPIPE (a closed output then fails with EPIPE) and SIGXFSZ (a file size limit then
    // fails the write with EFBIG), and starts the thread that waits for the signals.
    // `onStop` runs on that thread when a stop is asked for. Gives 0, or the errno when the
    // thread cannot be started (the signals are then unblocked again).
    int Start(TempFiles* files, std::function<void()> onStop);
    // Forgets the files and `onStop`, whose owner is about to go: the signal thread outlives
    // the run, and a signal that comes while the process exits must not reach them.
    void Finish();
    // Asks for a gentle stop with exit status `status`; the first request's status stays.
    void Request(int status);
    bool Requested() const {
        return status_.load() != 0;
    }
    // The exit status asked for, or 0.
    int Status() const {
        return status_.load();
    }
    // Readable once a stop is asked for, to end a wait in poll.
    int WakeFd() const {
        return wakePipe_[0];
    }

  private:
    void WaitForSignals();

    std::atomic<int> status_{0};
    int wakePipe_[2];
    std::mutex runLock_; // held while the files or `onStop_` are used, and by Finish
    TempFiles* files_ = nullptr;
    std::function<void()> onStop_;
};
