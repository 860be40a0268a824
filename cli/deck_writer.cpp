// The atomic deck file writer, relative to the deck file's open folder.
#include "deck_writer.h"

#include "file_read_posix.h"
#include "long_path.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

static const char TEMP_PREFIX[] = ".pelmora-";
static const char TEMP_SUFFIX[] = ".ydk";
static const char TEMP_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

enum : unsigned {
    TEMP_RANDOM_LENGTH = 6,
    TEMP_ATTEMPTS = 100,
};

static std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the one folder `folder`; 0 when it is there, else the errno.
static int MakeFolder(const std::string& folder) {
    PathAt at;
    if (!ReachPath(folder, &at)) {
        return errno;
    }
    int error = mkdirat(at.folder, at.name.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
    ClosePathAt(&at);
    return error;
}

// mkdir -p; other writers may be making the same folders at the same time.
static int MakeFolders(const std::string& folder) {
    int error = MakeFolder(folder);
    if (error != ENOENT) {
        return error;
    }
    std::string parent = FolderOf(folder);
    if (parent == folder) {
        return ENOENT;
    }
    if ((error = MakeFolders(parent)) != 0) {
        return error;
    }
    return MakeFolder(folder);
}

// A name no other writer, in this process or another, is likely to take at the same moment:
// a counter of this process and its start, spread over the letters.
static std::string TempName() {
    static const uint64_t start = uint64_t(time(nullptr)) * 1000003u ^ uint64_t(getpid()) << 20;
    static std::atomic<uint64_t> counter{0};
    uint64_t mixed = start + 0x9E3779B97F4A7C15u * ++counter;
    mixed = (mixed ^ mixed >> 31) * 0xBF58476D1CE4E5B9u;
    std::string name = TEMP_PREFIX;
    for (unsigned i = 0; i < TEMP_RANDOM_LENGTH; i++) {
        name += TEMP_LETTERS[mixed % (sizeof TEMP_LETTERS - 1)];
        mixed /= sizeof TEMP_LETTERS - 1;
    }
    return name + TEMP_SUFFIX;
}

// glibc has no mkstemps relative to an open folder: names are tried with O_EXCL.
static int OpenTempFile(int folder, TempSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    for (unsigned attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        slot->name = TempName();
        int fd = openat(folder, slot->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            slot->folder = folder;
            return fd;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    int error = errno;
    slot->name.clear();
    errno = error;
    return -1;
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

// Puts the temporary file in place as `name` and forgets it; gives errno, or EEXIST when kept.
static int PlaceTempFile(int folder, const std::string& name, bool keepExisting, TempSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    int error = 0;
    if (keepExisting) {
        // link never replaces its target; the temporary name goes either way.
        error = linkat(folder, slot->name.c_str(), folder, name.c_str(), 0) == 0 ? 0 : errno;
        unlinkat(folder, slot->name.c_str(), 0);
    } else if (renameat(folder, slot->name.c_str(), folder, name.c_str()) != 0) {
        error = errno;
        unlinkat(folder, slot->name.c_str(), 0);
    }
    slot->name.clear();
    slot->folder = -1;
    return error;
}

static void DropTempFile(TempSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->lock);
    unlinkat(slot->folder, slot->name.c_str(), 0);
    slot->name.clear();
    slot->folder = -1;
}

static bool IsKeptAt(int folder, const std::string& name) {
    struct stat status;
    return fstatat(folder, name.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool IsKeptFile(const std::string& path) {
    PathAt at;
    if (!ReachPath(path, &at)) {
        return false;
    }
    bool kept = IsKeptAt(at.folder, at.name);
    ClosePathAt(&at);
    return kept;
}

// Why keeping existing files cannot keep what is at `name`, or 0 when nothing is there.
static int InTheWay(int folder, const std::string& name) {
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return 0;
    }
    if (fstatat(folder, name.c_str(), &status, 0) != 0) {
        // A link that leads nowhere still takes the name.
        return errno == ENOENT ? EEXIST : errno;
    }
    return S_ISDIR(status.st_mode) ? EISDIR : NOT_REGULAR_FILE;
}

// rename would replace a FIFO, a socket or a device as readily as a file; a folder it refuses.
static bool IsSpecialFile(int folder, const std::string& name) {
    struct stat status;
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode);
}

// What is in the way of writing `name` into the open `folder`, or WRITE_DONE for nothing.
static WriteResult LookFirst(int folder, const std::string& name, bool keepExisting, int* error) {
    if (keepExisting && IsKeptAt(folder, name)) {
        return WRITE_KEPT;
    }
    if (keepExisting && (*error = InTheWay(folder, name)) != 0) {
        return WRITE_FAILED;
    }
    if (IsSpecialFile(folder, name)) {
        *error = NOT_REGULAR_FILE;
        return WRITE_FAILED;
    }
    return WRITE_DONE;
}

// Writes the file into the open `folder`: a temporary file, then its name.
static WriteResult WriteInto(int folder, const std::string& name, const char* text, size_t length,
                             bool keepExisting, mode_t umask, TempSlot* slot, int* error) {
    int fd = OpenTempFile(folder, slot);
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
    *error = PlaceTempFile(folder, name, keepExisting, slot);
    if (*error == EEXIST && keepExisting) {
        // Made by another process since the first look.
        if (IsKeptAt(folder, name)) {
            *error = 0;
            return WRITE_KEPT;
        }
        int reason = InTheWay(folder, name);
        *error = reason ? reason : EEXIST;
    }
    return *error ? WRITE_FAILED : WRITE_DONE;
}

WriteResult WriteDeckFile(const std::string& path, const char* text, size_t length,
                          bool keepExisting, mode_t umask, TempSlot* slot, int* error) {
    std::string folderPath = FolderOf(path);
    std::string name = NameOf(path);
    int folder = OpenFolder(folderPath);
    if (folder >= 0) {
        WriteResult found = LookFirst(folder, name, keepExisting, error);
        if (found != WRITE_DONE) {
            close(folder);
            return found;
        }
    } else if (errno == ENOENT) {
        // Nothing is at the name of a folder still to be made.
        if ((*error = MakeFolders(folderPath)) != 0) {
            return WRITE_FAILED;
        }
        folder = OpenFolder(folderPath);
    }
    if (folder < 0) {
        *error = errno;
        return WRITE_FAILED;
    }
    WriteResult result = WriteInto(folder, name, text, length, keepExisting, umask, slot, error);
    close(folder);
    return result;
}

void RemoveTempFilesForExit(TempSlot* slots, size_t count) {
    for (size_t i = 0; i < count; i++) {
        slots[i].lock.lock();
        if (!slots[i].name.empty()) {
            unlinkat(slots[i].folder, slots[i].name.c_str(), 0);
        }
    }
}
