// libFuzzer target: any bytes, written into a pipe in chunks of lengths the input chooses, read
// back by PathLines in its NUL or its newline form (the first byte chooses) as exactly the
// non-empty pieces between separators, the last one with or without a separator after it.
#include "path_lines.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

enum : size_t {
    // The chunk lengths come from two bits of the input each, as 1 up to this many bytes.
    CHUNK_STEPS = 4,
    CHUNK_STEP_SIZE = 7,
};

static int wakeFds[2];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Never written: the reader is never woken early here.
    if (pipe2(wakeFds, O_CLOEXEC) != 0) {
        perror("pipe2");
        abort();
    }
    return 0;
}

// Writes the input's bytes into the pipe one chunk whenever the reader is about to wait, and
// closes it after the last: so the reader sees every chunking the input asks for.
struct ChunkedWriter {
    const uint8_t* bytes;
    size_t size;
    size_t at;
    uint32_t lengths; // two bits a chunk, reused in turn
    int fd;

    void WriteNext() {
        if (fd < 0) {
            return;
        }
        if (at == size) {
            close(fd);
            fd = -1;
            return;
        }
        size_t length = 1 + CHUNK_STEP_SIZE * (lengths & (CHUNK_STEPS - 1));
        lengths = lengths >> 2 | (lengths & 3) << 30;
        length = length < size - at ? length : size - at;
        if (write(fd, bytes + at, length) != ssize_t(length)) {
            perror("write");
            abort();
        }
        at += length;
    }
};

// The paths the bytes hold: the pieces between separators that are not empty.
static std::vector<std::string> ExpectedPaths(const std::string& text, char separator) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            paths.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return paths;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    char separator = (data[0] & 1) ? '\n' : '\0';
    uint32_t lengths = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                       uint32_t(data[4]) << 24;
    const uint8_t* text = data + 5;
    size_t textSize = size - 5;
    int fds[2];
    // Less than a pipe's buffer, so that no write waits for the reader.
    if (textSize > 60000 || pipe2(fds, O_CLOEXEC) != 0) {
        return 0;
    }
    ChunkedWriter writer = {text, textSize, 0, lengths, fds[1]};
    std::vector<std::string> paths;
    {
        PathLines lines(fds[0], separator, wakeFds[0], [&writer] { writer.WriteNext(); });
        std::string path;
        while (lines.Next(&path)) {
            paths.push_back(path);
        }
        if (lines.Error() != 0) {
            fprintf(stderr, "the reading ended on error %d\n", lines.Error());
            abort();
        }
    }
    if (writer.fd >= 0) {
        fprintf(stderr, "the reading ended before the input did\n");
        abort();
    }
    close(fds[0]);
    std::string bytes(reinterpret_cast<const char*>(text), textSize);
    std::vector<std::string> expected = ExpectedPaths(bytes, separator);
    if (paths != expected) {
        fprintf(stderr, "%zu paths read, %zu in the input\n", paths.size(), expected.size());
        abort();
    }
    return 0;
}
