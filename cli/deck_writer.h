// Writing one deck file atomically: a temporary file in the deck file's own folder, written
// whole and synced, then renamed over the name (or, keeping existing files, linked to it).
// So a deck file is the old one or the whole new one, never a mix. All of it is done relative
// to the open folder, so that a deck file's path may be of any length.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <mutex>
#include <string>

// The temporary file one writer has open, if any, so that a hard stop can remove it.
struct TempSlot {
    std::mutex lock;
    int folder = -1;  // the open folder it is in
    std::string name; // empty when none
};

enum WriteResult {
    WRITE_DONE,
    WRITE_KEPT,   // keeping existing files, and one was there
    WRITE_FAILED, // `*error` holds the errno
};

// Temporary files are named ".pelmora-XXXXXX.ydk", six letters or digits for the X's, ending
// in ".ydk" so that no walk takes one for a replay.

// Writes `length` bytes of `text` as the file `path`, making its folders when missing. The
// file gets the mode 0666 less `umask`. A FIFO, a socket or a device at `path` is left as it
// is (NOT_REGULAR_FILE), as the other front ends leave it. Keeping existing files keeps only
// what IsKeptFile keeps; anything else at `path` fails, as it would fail without keeping.
WriteResult WriteDeckFile(const std::string& path, const char* text, size_t length,
                          bool keepExisting, mode_t umask, TempSlot* slot, int* error);

// Whether keeping existing files keeps `path`, of any length: a regular file, or a link to one.
bool IsKeptFile(const std::string& path);

// Removes every slot's temporary file; the slots stay locked, for a process about to exit.
void RemoveTempFilesForExit(TempSlot* slots, size_t count);
