// Splitting standard input into paths.
#include "path_lines.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

enum : size_t {
    READ_CHUNK_SIZE = 64 * 1024,
    // A buffer grown this large for one long path is given back once that path is taken.
    KEPT_BUFFER_MAX = 16 * READ_CHUNK_SIZE,
};

PathLines::PathLines(int fd, char separator, int wakeFd, std::function<void()> beforeWait)
    : fd_(fd), separator_(separator), wakeFd_(wakeFd), beforeWait_(std::move(beforeWait)) {}

// Waits in poll rather than in read so that a stop request ends the wait even while the writer
// holds the pipe open. False when woken or on an error.
bool PathLines::WaitForInput() {
    int timeout = 0;
    for (;;) {
        struct pollfd waits[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = poll(waits, 2, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            error_ = errno;
            return false;
        }
        if (waits[1].revents) {
            return false;
        }
        if (ready) {
            return true;
        }
        if (beforeWait_) {
            beforeWait_();
        }
        timeout = -1;
    }
}

// Appends what the next read gives; false at the end.
bool PathLines::Fill() {
    for (;;) {
        if (!WaitForInput()) {
            return false;
        }
        if (start_) {
            size_t kept = buffer_.size() - start_;
            if (buffer_.capacity() > KEPT_BUFFER_MAX && kept < READ_CHUNK_SIZE) {
                buffer_ = buffer_.substr(start_);
            } else {
                buffer_.erase(0, start_);
            }
            start_ = 0;
        }
        // The string's room grows by doubling, so a long path costs linear time to gather.
        size_t kept = buffer_.size();
        buffer_.resize(kept + READ_CHUNK_SIZE);
        ssize_t got = read(fd_, &buffer_[kept], READ_CHUNK_SIZE);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            buffer_.resize(kept);
            continue;
        }
        if (got < 0) {
            error_ = errno;
        }
        buffer_.resize(kept + (got > 0 ? size_t(got) : 0));
        return got > 0;
    }
}

bool PathLines::Next(std::string* path) {
    for (;;) {
        const char* begin = buffer_.data() + start_ + scanned_;
        size_t left = buffer_.size() - start_ - scanned_;
        const char* end = static_cast<const char*>(memchr(begin, separator_, left));
        if (end) {
            size_t length = size_t(end - buffer_.data()) - start_;
            path->assign(buffer_, start_, length);
            start_ += length + 1;
            scanned_ = 0;
            if (path->empty()) {
                continue;
            }
            return true;
        }
        scanned_ += left;
        if (ended_) {
            return false;
        }
        if (!Fill()) {
            ended_ = true;
            // The last path may have no separator after it.
            bool last = start_ < buffer_.size();
            if (last) {
                path->assign(buffer_, start_, std::string::npos);
            }
            std::string().swap(buffer_);
            start_ = scanned_ = 0;
            return last;
        }
    }
}
