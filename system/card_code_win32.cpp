// Decimal card codes with the Windows formatter.
#include "deck_text.h"

#include <windows.h>

int FormatCardCode(uint32_t code, char* destination) {
    return wsprintfA(destination, "%lu", static_cast<unsigned long>(code));
}
