// Little-endian 32-bit words of the replay format.
#pragma once

#include <stdint.h>

inline uint32_t LoadWord32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline void StoreWord32(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

// Reads the word at `offset` of `length` bytes: 1, or 0 when it does not lie wholly inside.
inline int ReadWord32(const uint8_t* bytes, uint32_t length, uint32_t offset, uint32_t* value) {
    if (offset > length || length - offset < 4) {
        return 0;
    }
    *value = LoadWord32(bytes + offset);
    return 1;
}
