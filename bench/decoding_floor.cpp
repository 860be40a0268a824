// The decoding floor: whole-file read, raw LZMA1 decoding with liblzma, whole-file writes.
#include "decoding_floor.h"

#include "deck_file_name.h"
#include "file_read_posix.h"
#include "load_buffer.h"

#include <lzma.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

// Reads a replay whole, unpacks its body with liblzma's raw decoder and writes the first bytes of
// that body as each deck file. ConvertAtTheFloor runs these steps in order and owns both buffers;
// a failed step skips the later ones and gives 0. The deck text is never worked out, since only
// the amount written counts, and the body size and deck lengths come from the caller.
enum : uint32_t {
    HEADER_SIZE = 32,
    BODY_SIZE_OFFSET = 16,
    PROPS_OFFSET = 24,
    PROPS_SIZE = 5,
};

// The replay in a load buffer, read as the core reads it.
static uint8_t* ReadAll(const char* path, uint32_t* size) {
    uint64_t fileSize;
    int error;
    int fd = OpenRegularFile(path, &fileSize, &error);
    if (fd < 0) {
        return nullptr;
    }
    // A load buffer's length is 32 bits, so a larger file is refused here instead of having its
    // size cut down.
    uint8_t* bytes = fileSize <= UINT32_MAX ? NewLoadBuffer(uint32_t(fileSize)) : nullptr;
    size_t total = 0;
    if (bytes && ReadFileBytes(fd, bytes, size_t(fileSize), &total) != 0) {
        FreeLoadBuffer(bytes);
        bytes = nullptr;
    }
    close(fd);
    *size = uint32_t(total);
    return bytes;
}

static int Unpack(const uint8_t* file, uint32_t size, uint8_t* body, uint32_t bodySize) {
    // The LZMA_VLI_UNKNOWN entry ends the filter chain, as liblzma requires.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, file + PROPS_OFFSET, PROPS_SIZE) != LZMA_OK) {
        return 0;
    }
    // As small a dictionary as the body allows: the floor spends nothing it need not.
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (options->dict_size > bodySize) {
        // No match can reach back before the body's first byte, so a dictionary of the body's size
        // is enough. A claimed 16 MiB over a 65,536-byte body becomes 65,536, while a 1,000-byte
        // body gets LZMA_DICT_SIZE_MIN, 4,096.
        options->dict_size = bodySize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : bodySize;
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_raw_decoder(&stream, filters);
    stream.next_in = file + HEADER_SIZE;
    stream.avail_in = size - HEADER_SIZE;
    stream.next_out = body;
    stream.avail_out = bodySize;
    // Success is a full output buffer, not LZMA_STREAM_END, as a raw stream may carry no end
    // marker. Input that runs out early ends the loop with an error code and room left over.
    while (ret == LZMA_OK && stream.avail_out != 0) {
        ret = lzma_code(&stream, LZMA_FINISH);
    }
    int whole = stream.avail_out == 0;
    lzma_end(&stream);
    // lzma_properties_decode allocated these with malloc, given its null allocator, and lzma_end
    // does not release them.
    free(options);
    return whole;
}

static int WriteAll(const std::string& path, const uint8_t* bytes, uint32_t length) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return 0;
    }
    // A short write counts as a failure and is not retried.
    int whole = write(fd, bytes, length) == ssize_t(length);
    fsync(fd);
    close(fd);
    return whole;
}

int ConvertAtTheFloor(const char* path, uint32_t bodySize, const uint32_t* deckLengths,
                      uint32_t deckCount) {
    uint32_t size;
    uint8_t* file = ReadAll(path, &size);
    if (!file) {
        return 0;
    }
    uint8_t* body = static_cast<uint8_t*>(malloc(bodySize));
    // The size test also keeps `size - HEADER_SIZE` in Unpack from wrapping.
    int ok = size > HEADER_SIZE && Unpack(file, size, body, bodySize);
    std::string deckPath(path);
    size_t pathLength = deckPath.size();
    // Room for the suffix is made once after the full path, and each deck's suffix, numbered from
    // 1, overwrites the last.
    deckPath.resize(pathLength + DECK_SUFFIX_LENGTH);
    for (uint32_t i = 0; ok && i < deckCount; i++) {
        WriteDeckSuffix(&deckPath[pathLength], i + 1);
        // The length test keeps the write inside the body buffer.
        ok = deckLengths[i] <= bodySize && WriteAll(deckPath, body, deckLengths[i]);
    }
    free(body);
    FreeLoadBuffer(file);
    return ok;
}
