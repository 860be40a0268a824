// Standard output in whole lines. Lines gather in a buffer that is written when the next one
// would not fit, or when flushed; a line longer than the buffer is written on its own. Every
// write(2) ends at the end of a line, so nothing that shares the file (standard error, with
// `> log 2>&1`) can land inside one.
#pragma once

#include <stddef.h>

#include <string>

class LineOutput {
  public:
    explicit LineOutput(int fd);
    // Takes `lines`, which end in a new line; gives 0, or the errno of a write that failed.
    int Write(const std::string& lines);
    // Writes what is gathered; gives 0 or the errno.
    int Flush();

  private:
    int fd_;
    std::string buffer_;
};
