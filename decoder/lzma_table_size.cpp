// The size of a decoder's probability table, from the lc/lp/pb byte.
#include "lzma_memory.h"

#include <stdint.h>

enum : size_t {
    // lc < 9, lp < 5 and pb < 5 are packed as (pb * 5 + lp) * 9 + lc.
    PROPS_BYTE_LIMIT = 9 * 5 * 5,
    // The probabilities of the matches, lengths and distances, and 0x300 for each literal
    // context: the SDK's LzmaDec counts 1846 or, in later versions, 1984 besides the literals.
    BASE_PROBS_BOUND = 2048,
    LITERAL_PROBS = 0x300,
    PROB_SIZE = sizeof(uint16_t),
};

size_t LzmaTableSize(const unsigned char* props) {
    unsigned d = props[0];
    if (d >= PROPS_BYTE_LIMIT) {
        return 0;
    }
    unsigned lc = d % 9;
    unsigned lp = (d / 9) % 5;
    return (BASE_PROBS_BOUND + (size_t(LITERAL_PROBS) << (lc + lp))) * PROB_SIZE;
}
