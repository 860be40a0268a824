// Decimal card codes with the C library's formatter.
#include "deck_text.h"

#include <stdio.h>

int FormatCardCode(uint32_t code, char* destination) {
    return snprintf(destination, CARD_CODE_DIGITS_MAX + 1, "%lu", static_cast<unsigned long>(code));
}
