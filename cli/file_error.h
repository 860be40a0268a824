// Why a file cannot be read or written, as the reports give it: an errno value, or
// NOT_REGULAR_FILE for a FIFO, a socket or a device where a regular file is wanted.
#pragma once

enum : int {
    NOT_REGULAR_FILE = -1,
};
