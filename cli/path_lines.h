// PATHs read from standard input, one a line or NUL-separated, a buffer at a time, so that
// however many come only one buffer and the longest path are held, and the time taken is
// linear in the bytes read, however long a path is.
#pragma once

#include <functional>
#include <string>

class PathLines {
  public:
    // Reads file descriptor `fd`; a byte on `wakeFd` ends the reading early. `beforeWait`, when
    // set, runs whenever the reading is about to wait for input that has not come yet.
    PathLines(int fd, char separator, int wakeFd, std::function<void()> beforeWait);
    // The next non-empty path; false at the end of the input, on an error or when woken.
    bool Next(std::string* path);
    // The errno of the error that ended the input, or 0.
    int Error() const {
        return error_;
    }

  private:
    bool Fill();
    bool WaitForInput();

    int fd_;
    char separator_;
    int wakeFd_;
    std::function<void()> beforeWait_;
    bool ended_ = false;
    int error_ = 0;
    std::string buffer_;
    size_t start_ = 0;   // where the next path starts in `buffer_`
    size_t scanned_ = 0; // the bytes after `start_` that hold no separator
};
