// Splitting standard input into paths.
#include "path_lines.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

enum : size_t {
    READ_CHUNK_SIZE = 64 * 1024,
};

PathLines::PathLines(int fd, char separator, int wakeFd)
    : fd_(fd), separator_(separator), wakeFd_(wakeFd) {}

// Appends what the next read gives; false at the end. Waits in poll rather than in read so
// that a stop request ends the wait even while the writer holds the pipe open.
bool PathLines::Fill() {
    for (;;) {
        struct pollfd waits[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        if (waits[1].revents) {
            return false;
        }
        size_t kept = buffer_.size() - start_;
        buffer_.erase(0, start_);
        start_ = 0;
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
        size_t end = buffer_.find(separator_, start_);
        if (end != std::string::npos) {
            path->assign(buffer_, start_, end - start_);
            start_ = end + 1;
            if (path->empty()) {
                continue;
            }
            return true;
        }
        if (ended_) {
            return false;
        }
        if (!Fill()) {
            ended_ = true;
            // The last path may have no separator after it.
            if (start_ < buffer_.size()) {
                path->assign(buffer_, start_, std::string::npos);
                start_ = buffer_.size();
                return true;
            }
            return false;
        }
    }
}
