// Whole-file reading and writing over POSIX file descriptors.
#include "whole_file.h"

#include "replay_format.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int LoadWholeFile(const char* path, uint8_t** buffer, uint32_t* length) {
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat status;
    // A folder, a FIFO, a socket or a device opens here but is no file: refused as Windows
    // refuses a folder.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return 0;
    }
    // Only the low 32 bits of the size count, as with GetFileSize.
    uint32_t size = uint32_t(uint64_t(status.st_size));
    uint64_t capacity = uint64_t(size) + LOAD_TAIL_SIZE;
    uint8_t* bytes = capacity <= UINT32_MAX ? static_cast<uint8_t*>(calloc(1, capacity)) : nullptr;
    if (!bytes) {
        close(fd);
        return 0;
    }
    // Asking for the whole buffer reads to the end of the file; read may stop short.
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(fd, bytes + total, capacity - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += size_t(got);
    }
    close(fd);
    // A file that grew since its size was taken must not eat into the zero tail.
    *buffer = bytes;
    *length = total < size ? uint32_t(total) : size;
    return 1;
}

void FreeLoadBuffer(uint8_t* buffer) {
    free(buffer);
}

uint32_t SaveWholeFile(const char* path, const void* bytes, uint32_t length) {
    // Opened without truncating and without blocking, so that a FIFO, a device or a folder in
    // the way of the name is left as it is and the name skipped, as a folder is on Windows.
    int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return 0;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return 0;
    }
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    uint32_t written = 0;
    while (written < length) {
        ssize_t put = write(fd, from + written, length - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        written += uint32_t(put);
    }
    fsync(fd);
    close(fd);
    return written;
}
