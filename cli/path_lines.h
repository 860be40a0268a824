// PATHs read from standard input, one a line or NUL-separated, a buffer at a time, so that
// however many come only one buffer and the longest path are held.
#pragma once

#include <string>

class PathLines {
  public:
    // Reads file descriptor `fd`; a byte on `wakeFd` ends the reading early.
    PathLines(int fd, char separator, int wakeFd);
    // The next non-empty path; false at the end of the input, on an error or when woken.
    bool Next(std::string* path);
    // The errno of the error that ended the input, or 0.
    int Error() const {
        return error_;
    }

  private:
    bool Fill();

    int fd_;
    char separator_;
    int wakeFd_;
    bool ended_ = false;
    int error_ = 0;
    std::string buffer_;
    size_t start_ = 0;
};
