// Reaching long paths a piece at a time.
#include "long_path.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

enum : size_t {
    // The most a piece may take, with its terminating zero within PATH_MAX.
    PIECE_LENGTH_MAX = PATH_MAX - 1,
};

bool ReachPath(const std::string& path, PathAt* at) {
    at->folder = AT_FDCWD;
    if (path.size() <= PIECE_LENGTH_MAX) {
        at->name = path;
        return true;
    }
    // The first slash that leaves a short enough rest after it.
    size_t slash = path.find('/', path.size() - PIECE_LENGTH_MAX - 1);
    if (slash == std::string::npos) {
        at->name = path; // a name longer than any: the call itself says so
        return true;
    }
    at->folder = OpenFolder(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (at->folder < 0) {
        at->folder = AT_FDCWD;
        return false;
    }
    at->name = path.substr(slash + 1);
    if (at->name.empty()) {
        at->name = ".";
    }
    return true;
}

void ClosePathAt(PathAt* at) {
    if (at->folder != AT_FDCWD) {
        close(at->folder);
        at->folder = AT_FDCWD;
    }
}

int OpenFolder(const std::string& path, int flags) {
    PathAt at;
    if (!ReachPath(path, &at)) {
        return -1;
    }
    int folder = openat(at.folder, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    int error = errno;
    ClosePathAt(&at);
    errno = error;
    return folder;
}

static int StatAt(const std::string& path, struct stat* status, int flags) {
    PathAt at;
    if (!ReachPath(path, &at)) {
        return -1;
    }
    int result = fstatat(at.folder, at.name.c_str(), status, flags);
    int error = errno;
    ClosePathAt(&at);
    errno = error;
    return result;
}

int StatPath(const std::string& path, struct stat* status) {
    return StatAt(path, status, 0);
}

int LstatPath(const std::string& path, struct stat* status) {
    return StatAt(path, status, AT_SYMLINK_NOFOLLOW);
}
