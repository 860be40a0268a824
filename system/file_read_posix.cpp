// Regular files opened and read whole over POSIX descriptors.
#include "file_read_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, uint64_t* size, int* error) {
    return OpenRegularFileAt(AT_FDCWD, path, true, size, error);
}

int OpenRegularFileAt(int folder, const char* path, bool followLink, uint64_t* size, int* error) {
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    int fd =
        openat(folder, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    struct stat status;
    if (fd < 0) {
        *error = errno;
        if (*error == ELOOP && !followLink) {
            *error = NOT_REGULAR_FILE;
            return -1;
        }
        // A socket is refused by open itself (ENXIO), before fstat could say what it is.
        if (*error == ENXIO && fstatat(folder, path, &status, 0) == 0 && !S_ISREG(status.st_mode)) {
            *error = NOT_REGULAR_FILE;
        }
        return -1;
    }
    if (fstat(fd, &status) != 0) {
        *error = errno;
        close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = S_ISDIR(status.st_mode) ? EISDIR : NOT_REGULAR_FILE;
        close(fd);
        return -1;
    }
    *size = uint64_t(status.st_size);
    return fd;
}

int ReadFileBytes(int fd, uint8_t* bytes, size_t size, size_t* total) {
    *total = 0;
    while (*total < size) {
        ssize_t got = read(fd, bytes + *total, size - *total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        *total += size_t(got);
    }
    return 0;
}
