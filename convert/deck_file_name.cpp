// Naming the deck files after their replay.
#include "deck_file_name.h"

#include <string.h>

static const char SUFFIX_TAIL[] = ".ydk";
static_assert(1 + sizeof SUFFIX_TAIL - 1 == DECK_SUFFIX_LENGTH, "a digit and .ydk");

void WriteDeckSuffix(char* end, uint32_t number) {
    end[0] = char('0' + number);
    memcpy(end + 1, SUFFIX_TAIL, sizeof SUFFIX_TAIL);
}
