// Gathering whole lines and writing them out.
#include "line_output.h"

#include <errno.h>
#include <unistd.h>

enum : size_t {
    LINE_BUFFER_SIZE = 64 * 1024,
};

// write may take less than it is given, of a pipe or a full disk; the rest follows at once.
static int WriteAll(int fd, const char* bytes, size_t length) {
    while (length) {
        ssize_t put = write(fd, bytes, length);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put < 0 ? errno : EIO;
        }
        bytes += put;
        length -= size_t(put);
    }
    return 0;
}

LineOutput::LineOutput(int fd) : fd_(fd) {
    buffer_.reserve(LINE_BUFFER_SIZE);
}

int LineOutput::Write(const std::string& lines) {
    if (buffer_.size() + lines.size() > LINE_BUFFER_SIZE) {
        if (int error = Flush()) {
            return error;
        }
    }
    if (lines.size() >= LINE_BUFFER_SIZE) {
        return WriteAll(fd_, lines.data(), lines.size());
    }
    buffer_ += lines;
    return 0;
}

int LineOutput::Flush() {
    int error = WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return error;
}
