// Paths of any length. The kernel takes at most PATH_MAX bytes of a path in one call, so a
// longer one is reached a piece at a time: its folders are opened, each piece relative to the
// one before (as the kernel would resolve the whole), and the rest is taken relative to the last.
#pragma once

#include <sys/stat.h>

#include <string>

// Where a path is reached by the *at calls: relative to `folder` (AT_FDCWD when the path is
// short enough to be taken whole, else an open folder that ClosePathAt closes), by `name`.
struct PathAt {
    int folder;
    std::string name;
};

// Reaches `path`; false, with errno set, when a folder on the way cannot be opened.
bool ReachPath(const std::string& path, PathAt* at);

void ClosePathAt(PathAt* at);

// Opens the folder `path` for reading, following links as the kernel does (unless `flags` has
// O_NOFOLLOW, which refuses a link at its end); -1 with errno set.
int OpenFolder(const std::string& path, int flags = 0);

// stat and lstat of a path of any length; 0, or -1 with errno set.
int StatPath(const std::string& path, struct stat* status);
int LstatPath(const std::string& path, struct stat* status);
