// The atomic deck file writer.
#include "deck_writer.h"

#include "file_read_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

const char TEMP_FILE_PATTERN[] = ".pelmora-XXXXXX.ydk";

enum : int {
    TEMP_SUFFIX_LENGTH = 4, // ".ydk" after the X's
};

static std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p; other writers may be making the same folders at the same time.
static int MakeFolders(const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    std::string parent = FolderOf(folder);
    if (parent == folder) {
        return ENOENT;
    }
    if (int error = MakeFolders(parent)) {
        return error;
    }
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

static int OpenTempFile(const std::string& folder, TempSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->path = folder == "/" ? folder + TEMP_FILE_PATTERN : folder + "/" + TEMP_FILE_PATTERN;
    int fd = mkstemps(&slot->path[0], TEMP_SUFFIX_LENGTH);
    if (fd < 0) {
        slot->path.clear();
    }
    return fd;
}

static int WriteAll(int fd, const char* text, size_t length) {
    size_t written = 0;
    while (written < length) {
        ssize_t put = write(fd, text + written, length - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put < 0 ? errno : EIO;
        }
        written += size_t(put);
    }
    return 0;
}

// Puts the temporary file in place and forgets it; gives errno, or EEXIST when kept.
static int PlaceTempFile(const std::string& path, bool keepExisting, TempSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    int error = 0;
    if (keepExisting) {
        // link never replaces its target; the temporary name goes either way.
        error = link(slot->path.c_str(), path.c_str()) == 0 ? 0 : errno;
        unlink(slot->path.c_str());
    } else if (rename(slot->path.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(slot->path.c_str());
    }
    slot->path.clear();
    return error;
}

static void DropTempFile(TempSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    unlink(slot->path.c_str());
    slot->path.clear();
}

bool IsKeptFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Why keeping existing files cannot keep what is at `path`, or 0 when nothing is there.
static int InTheWay(const std::string& path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return 0;
    }
    if (stat(path.c_str(), &status) != 0) {
        // A link that leads nowhere still takes the name.
        return errno == ENOENT ? EEXIST : errno;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : NOT_REGULAR_FILE;
}

// rename would replace a FIFO, a socket or a device as readily as a file; a folder it refuses.
static bool IsSpecialFile(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode);
}

WriteResult WriteDeckFile(const std::string& path, const char* text, size_t length,
                          bool keepExisting, mode_t umask, TempSlot* slot, int* error) {
    if (keepExisting && IsKeptFile(path)) {
        return WRITE_KEPT;
    }
    if (keepExisting && (*error = InTheWay(path)) != 0) {
        return WRITE_FAILED;
    }
    if (IsSpecialFile(path)) {
        *error = NOT_REGULAR_FILE;
        return WRITE_FAILED;
    }
    std::string folder = FolderOf(path);
    int fd = OpenTempFile(folder, slot);
    if (fd < 0 && errno == ENOENT) {
        if ((*error = MakeFolders(folder)) != 0) {
            return WRITE_FAILED;
        }
        fd = OpenTempFile(folder, slot);
    }
    if (fd < 0) {
        *error = errno;
        return WRITE_FAILED;
    }
    *error = WriteAll(fd, text, length);
    if (*error == 0 && fchmod(fd, 0666 & ~umask) != 0) {
        *error = errno;
    }
    if (*error == 0 && fsync(fd) != 0) {
        *error = errno;
    }
    if (close(fd) != 0 && *error == 0) {
        *error = errno;
    }
    if (*error != 0) {
        DropTempFile(slot);
        return WRITE_FAILED;
    }
    *error = PlaceTempFile(path, keepExisting, slot);
    if (*error == EEXIST && keepExisting) {
        // Made by another process since the first look.
        if (IsKeptFile(path)) {
            *error = 0;
            return WRITE_KEPT;
        }
        int reason = InTheWay(path);
        *error = reason ? reason : EEXIST;
    }
    return *error ? WRITE_FAILED : WRITE_DONE;
}

void RemoveTempFilesForExit(TempSlot* slots, size_t count) {
    for (size_t i = 0; i < count; i++) {
        slots[i].lock.lock();
        if (!slots[i].path.empty()) {
            unlink(slots[i].path.c_str());
        }
    }
}
