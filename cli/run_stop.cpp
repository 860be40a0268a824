// Signals are taken by one thread with sigwait, so no work happens in a signal handler.
#include "run_stop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

enum : int {
    EXIT_STATUS_SIGNAL_BASE = 128,
};

RunStop::RunStop() {
    if (pipe(wakePipe_) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
    }
    for (int fd : wakePipe_) {
        if (fd >= 0) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

void RunStop::Request(int status) {
    std::lock_guard<std::mutex> hold(runLock_);
    int none = 0;
    if (status_.compare_exchange_strong(none, status)) {
        if (wakePipe_[1] >= 0) {
            ssize_t ignored = write(wakePipe_[1], "", 1);
            (void)ignored;
        }
        if (onStop_) {
            onStop_();
        }
    }
}

static void StopSignals(sigset_t* signals) {
    sigemptyset(signals);
    for (int stopSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(signals, stopSignal);
    }
}

void RunStop::WaitForSignals() {
    sigset_t stopSignals;
    StopSignals(&stopSignals);
    for (;;) {
        int received = 0;
        if (sigwait(&stopSignals, &received) != 0) {
            continue;
        }
        if (received == SIGQUIT || (Requested() && received == SIGINT)) {
            // Held until the process ends.
            runLock_.lock();
            if (files_) {
                RemoveTempFilesForExit(files_);
            }
            if (isatty(STDERR_FILENO)) {
                // The progress bar may be on the line; write, not stdio, whose lock another
                // thread may hold.
                static const char ERASE_LINE[] = "\r\033[K";
                ssize_t ignored = write(STDERR_FILENO, ERASE_LINE, sizeof ERASE_LINE - 1);
                (void)ignored;
            }
            // Ended by the signal itself, as an interrupted program should be; nothing of
            // the process runs after it, not even the flushing of its streams.
            signal(received, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
            raise(received);
            _exit(EXIT_STATUS_SIGNAL_BASE + received);
        }
        Request(EXIT_STATUS_SIGNAL_BASE + received);
    }
}

void RunStop::Finish() {
    std::lock_guard<std::mutex> hold(runLock_);
    files_ = nullptr;
    onStop_ = nullptr;
}

int RunStop::Start(TempFiles* files, std::function<void()> onStop) {
    files_ = files;
    onStop_ = std::move(onStop);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    sigset_t stopSignals;
    StopSignals(&stopSignals);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        std::thread(&RunStop::WaitForSignals, this).detach();
    } catch (const std::system_error& failure) {
        pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        return failure.code().value();
    }
    return 0;
}
