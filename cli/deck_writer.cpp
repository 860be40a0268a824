// The deck file writer: staging under a temporary name, placing, and sweeping dead runs'
// temporary files, relative to the deck file's open folder.
#include "deck_writer.h"

#include "file_read_posix.h"
#include "long_path.h"
#include "no_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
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
    // A temporary file has no permissions only between its making and its locking.
    TEMP_GRACE_SECONDS = 60,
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

static bool IsTempName(const char* name) {
    size_t length = strlen(name);
    return length == sizeof TEMP_PREFIX - 1 + TEMP_RANDOM_LENGTH + sizeof TEMP_SUFFIX - 1 &&
           strncmp(name, TEMP_PREFIX, sizeof TEMP_PREFIX - 1) == 0 &&
           strcmp(name + length - (sizeof TEMP_SUFFIX - 1), TEMP_SUFFIX) == 0;
}

// Whether the temporary file `name` in `folder` was left by a dead run: nobody holds its lock
// and it has permissions, or it has had none for longer than a live run leaves it so.
static bool IsDeadTempFile(int folder, const char* name, struct stat* status) {
    if (fstatat(folder, name, status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status->st_mode)) {
        return false;
    }
    if ((status->st_mode & 07777) == 0) {
        return time(nullptr) - status->st_ctime > TEMP_GRACE_SECONDS;
    }
    int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat opened;
    bool dead = fstat(fd, &opened) == 0 && opened.st_ino == status->st_ino &&
                opened.st_dev == status->st_dev && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return dead;
}

// Removes the dead runs' temporary files in the open `folder`; gives how many.
static uint64_t SweepFolder(int folder) {
    int listed = dup(folder);
    DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0) {
            close(listed);
        }
        return 0;
    }
    uint64_t removed = 0;
    while (struct dirent* entry = readdir(entries)) {
        struct stat status;
        if (IsTempName(entry->d_name) && IsDeadTempFile(folder, entry->d_name, &status) &&
            unlinkat(folder, entry->d_name, 0) == 0) {
            removed++;
        }
    }
    closedir(entries);
    return removed;
}

// Sweeps the open `folder`, of `status`, the first time the run writes into it.
static void SweepOnce(int folder, const struct stat& status, TempFiles* files) {
    char identity[48];
    snprintf(identity, sizeof identity, "%llx:%llx", (unsigned long long)status.st_dev,
             (unsigned long long)status.st_ino);
    {
        std::lock_guard<std::mutex> hold(files->lock);
        if (!files->sweptFolders.insert(identity).second) {
            return;
        }
    }
    uint64_t removed = SweepFolder(folder);
    std::lock_guard<std::mutex> hold(files->lock);
    files->deadRemoved += removed;
}

// glibc has no mkstemps relative to an open folder: names are tried with O_EXCL. The file is
// made without permissions and locked before it gets its `mode`, so that a sweep never takes
// it for a dead run's. Each name is in `files` before it is made, and the lock on `files` is
// never held across a call to the system, which the workers would queue for.
static int OpenTempFile(int folder, mode_t mode, TempFiles* files, StagedFile* file) {
    file->folder = folder;
    for (unsigned attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        file->tempName = TempName();
        {
            std::lock_guard<std::mutex> hold(files->lock);
            files->staged.insert(file);
        }
        int fd = openat(folder, file->tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0);
        if (fd >= 0) {
            if (flock(fd, LOCK_EX) == 0 && fchmod(fd, mode) == 0) {
                file->fd = fd;
                return fd;
            }
            int error = errno;
            unlinkat(folder, file->tempName.c_str(), 0);
            close(fd);
            errno = error;
        }
        int error = errno;
        {
            std::lock_guard<std::mutex> hold(files->lock);
            files->staged.erase(file);
        }
        if (fd >= 0 || error != EEXIST) {
            errno = error;
            break;
        }
    }
    int error = errno;
    file->tempName.clear();
    file->folder = -1;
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

// Forgets a staged file, closing it and its folder.
static void Unstage(StagedFile* file, TempFiles* files) {
    {
        std::lock_guard<std::mutex> hold(files->lock);
        files->staged.erase(file);
    }
    close(file->fd);
    close(file->folder);
    file->fd = file->folder = -1;
    file->tempName.clear();
}

void DropStagedFile(StagedFile* file, TempFiles* files) {
    unlinkat(file->folder, file->tempName.c_str(), 0);
    Unstage(file, files);
}

// What keeping existing files finds at `name`, each answer from one look, so that a file
// another process makes meanwhile is never taken for something else: WRITE_KEPT for a regular
// file or a link to one, WRITE_DONE for nothing, else WRITE_FAILED with why.
static WriteResult LookToKeep(int folder, const std::string& name, int* error) {
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, 0) != 0) {
        if (errno != ENOENT) {
            *error = errno;
            return WRITE_FAILED;
        }
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return WRITE_DONE;
        }
        if (S_ISLNK(status.st_mode)) {
            // A link that leads nowhere still takes the name.
            *error = EEXIST;
            return WRITE_FAILED;
        }
    }
    if (S_ISREG(status.st_mode)) {
        return WRITE_KEPT;
    }
    *error = S_ISDIR(status.st_mode) ? EISDIR : NOT_REGULAR_FILE;
    return WRITE_FAILED;
}

bool IsKeptFile(const std::string& path) {
    PathAt at;
    if (!ReachPath(path, &at)) {
        return false;
    }
    int error = 0;
    bool kept = LookToKeep(at.folder, at.name, &error) == WRITE_KEPT;
    ClosePathAt(&at);
    return kept;
}

// What is in the way of writing `name` into the open `folder`, or WRITE_DONE for nothing; and
// the permissions a replaced regular file has, kept for its replacement (not set-user-ID).
static WriteResult LookFirst(int folder, const std::string& name, bool keepExisting, mode_t* mode,
                             int* error) {
    if (keepExisting) {
        return LookToKeep(folder, name, error);
    }
    // rename would replace a FIFO, a socket or a device as readily as a file; a folder it
    // refuses.
    struct stat status;
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return WRITE_DONE;
    }
    if (S_ISREG(status.st_mode)) {
        *mode = status.st_mode & 0777;
    } else if (!S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode)) {
        *error = NOT_REGULAR_FILE;
        return WRITE_FAILED;
    }
    return WRITE_DONE;
}

WriteResult StageDeckFile(const std::string& path, const char* text, size_t length,
                          bool keepExisting, mode_t umask, TempFiles* files, StagedFile* file,
                          int* error) {
    std::string folderPath = FolderOf(path);
    file->name = NameOf(path);
    mode_t mode = 0666 & ~umask;
    int folder = OpenFolder(folderPath);
    if (folder >= 0) {
        WriteResult found = LookFirst(folder, file->name, keepExisting, &mode, error);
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
    struct stat status;
    if (folder < 0 || fstat(folder, &status) != 0) {
        *error = errno;
        if (folder >= 0) {
            close(folder);
        }
        return WRITE_FAILED;
    }
    SweepOnce(folder, status, files);
    if (OpenTempFile(folder, mode, files, file) < 0) {
        *error = errno;
        close(folder);
        return WRITE_FAILED;
    }
    file->device = status.st_dev;
    *error = WriteAll(file->fd, text, length);
    if (*error != 0) {
        DropStagedFile(file, files);
        return WRITE_FAILED;
    }
    return WRITE_DONE;
}

// Where there are no hard links, the file takes its name by a rename that keeps a taken one;
// where there is no such rename either, by an exclusive create of the name and a copy into it,
// which a crash in the middle may leave part written.
static int PlaceWithoutLink(int folder, const char* temp, const char* name) {
    int error = RenameNoReplace(folder, temp, name);
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        return error;
    }
    int in = openat(folder, temp, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || fstat(in, &status) != 0) {
        error = errno;
        if (in >= 0) {
            close(in);
        }
        return error;
    }
    int out = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     status.st_mode & 0777);
    error = out < 0 ? errno : 0;
    char bytes[64 * 1024];
    for (ssize_t got = 1; error == 0 && got > 0;) {
        got = read(in, bytes, sizeof bytes);
        if (got < 0 || (got > 0 && write(out, bytes, size_t(got)) != got)) {
            error = errno;
        }
    }
    if (out >= 0 && close(out) != 0 && error == 0) {
        error = errno;
    }
    if (out >= 0 && error) {
        unlinkat(folder, name, 0);
    }
    close(in);
    return error;
}

WriteResult PlaceDeckFile(StagedFile* file, bool keepExisting, TempFiles* files, int* error) {
    int folder = file->folder;
    const char* temp = file->tempName.c_str();
    WriteResult result = WRITE_DONE;
    *error = 0;
    if (keepExisting) {
        // link never replaces its target; the temporary name goes either way.
        if (linkat(folder, temp, folder, file->name.c_str(), 0) != 0) {
            *error = errno;
            if (*error == EPERM || *error == EOPNOTSUPP) {
                *error = PlaceWithoutLink(folder, temp, file->name.c_str());
            }
            result = *error ? WRITE_FAILED : WRITE_DONE;
            if (*error == EEXIST) {
                // Made by another process since the first look.
                result = LookToKeep(folder, file->name, error);
                if (result == WRITE_DONE) {
                    *error = EEXIST;
                    result = WRITE_FAILED;
                }
            }
        }
        unlinkat(folder, temp, 0);
    } else if (renameat(folder, temp, folder, file->name.c_str()) != 0) {
        *error = errno;
        result = WRITE_FAILED;
        unlinkat(folder, temp, 0);
    }
    Unstage(file, files);
    return result;
}

void RemoveTempFilesForExit(TempFiles* files) {
    files->lock.lock();
    for (StagedFile* file : files->staged) {
        unlinkat(file->folder, file->tempName.c_str(), 0);
    }
}
