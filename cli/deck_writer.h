// Writing deck files atomically and durably at the cost of a batch: each is first written whole,
// unsynced, under a temporary name in its own folder (staged); once the data of a batch is
// synced, each is renamed over its name (or, keeping existing files, linked to it). So a deck
// file is the old one or the whole new one, never a mix, even after a power cut. All of it is
// done relative to the open folder, so that a deck file's path may be of any length.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <unordered_set>

// A deck file written under its temporary name and not yet placed. The temporary file stays
// open and locked (flock) until it is placed or dropped, so that another run can tell it from
// one a dead run left.
struct StagedFile {
    int folder = -1; // the open folder it is in; -1 when none is staged
    int fd = -1;
    dev_t device = 0; // of its file system
    std::string tempName;
    std::string name; // its deck file's name in `folder`
};

// The staged files of a run, so that a hard stop can remove them, and the folders already
// swept of dead runs' temporary files.
struct TempFiles {
    std::mutex lock;
    std::unordered_set<StagedFile*> staged;
    std::unordered_set<std::string> sweptFolders; // "device:inode"
    uint64_t deadRemoved = 0;                     // dead runs' temporary files removed
    size_t workerRoom = 0; // how many files the workers may have staged at once
};

enum WriteResult {
    WRITE_DONE,   // staged, or placed
    WRITE_KEPT,   // keeping existing files, and one was there
    WRITE_FAILED, // `*error` holds the errno
};

// Temporary files are named ".pelmora-XXXXXX.ydk", six letters or digits for the X's, ending
// in ".ydk" so that no walk takes one for a replay. They are made with no permissions, locked,
// then given their deck file's mode: one unlocked with permissions, or one with none for
// TEMP_GRACE_SECONDS, was left by a run that died, and the first run to write its folder
// removes it.

// Writes `length` bytes of `text` under a temporary name beside `path`, making its folders
// when missing, and stages it in `*file`. The file gets the mode of the regular file it will
// replace, else 0666 less `umask`. A FIFO, a socket or a device at `path` is left as it is
// (NOT_REGULAR_FILE), as the other front ends leave it. Keeping existing files keeps only what
// IsKeptFile keeps; anything else at `path` fails, as it would fail without keeping.
WriteResult StageDeckFile(const std::string& path, const char* text, size_t length,
                          bool keepExisting, mode_t umask, TempFiles* files, StagedFile* file,
                          int* error);

// Puts a staged file, whose data is synced, at its name, and closes it.
WriteResult PlaceDeckFile(StagedFile* file, bool keepExisting, TempFiles* files, int* error);

// Removes a staged file that is not to be placed, and closes it.
void DropStagedFile(StagedFile* file, TempFiles* files);

// Whether keeping existing files keeps `path`, of any length: a regular file, or a link to one.
bool IsKeptFile(const std::string& path);

// Removes every staged file; `files` stays locked, for a process about to exit.
void RemoveTempFilesForExit(TempFiles* files);
