// Whole-file reading and writing over POSIX file descriptors.
#include "whole_file.h"

#include "file_read_posix.h"
#include "load_buffer.h"
#include "replay_format.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int LoadWholeFile(const char* path, uint8_t** buffer, uint32_t* length) {
    uint64_t fileSize;
    int error;
    // A folder, a FIFO, a socket or a device is no file: refused as Windows refuses a folder.
    int fd = OpenRegularFile(path, &fileSize, &error);
    if (fd < 0) {
        return 0;
    }
    // Only the low 32 bits of the size count, as with GetFileSize.
    uint32_t size = uint32_t(fileSize);
    uint8_t* bytes = NewLoadBuffer(size);
    if (!bytes) {
        close(fd);
        return 0;
    }
    // Asking for the whole buffer reads to the end of the file; a read error ends it there.
    size_t total;
    ReadFileBytes(fd, bytes, size_t(size) + LOAD_TAIL_SIZE, &total);
    close(fd);
    // A file that grew since its size was taken must not eat into the zero tail.
    *buffer = bytes;
    *length = total < size ? uint32_t(total) : size;
    return 1;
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
