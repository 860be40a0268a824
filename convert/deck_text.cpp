// Building the text of one deck file.
#include "deck_text.h"

#include "little_endian.h"
#include "task_memory.h"

#include <string.h>

static const char CREATED_BY_LINE[] = "#created by Pelmora(Lunzetta)\r\n";
static const char MAIN_LINE[] = "#main\r\n";
static const char EXTRA_LINE[] = "#extra\r\n";

enum : uint32_t {
    // The three fixed lines; each code adds its digits and CR LF.
    DECK_TEXT_FIXED_LENGTH =
        sizeof CREATED_BY_LINE - 1 + sizeof MAIN_LINE - 1 + sizeof EXTRA_LINE - 1,
};
static_assert(DECK_TEXT_FIXED_LENGTH == 46, "the three fixed lines take 46 bytes");

static uint32_t DecimalDigits(uint32_t code) {
    uint32_t digits = 1;
    while (code >= 10) {
        code /= 10;
        digits++;
    }
    return digits;
}

// The bytes the code lines of `count` codes take.
static uint64_t CodeLinesLength(const uint8_t* codes, uint32_t count) {
    uint64_t length = 0;
    for (uint32_t i = 0; i < count; i++) {
        length += DecimalDigits(LoadWord32(codes + 4 * size_t(i))) + 2;
    }
    return length;
}

static char* AppendLine(char* end, const char* line, size_t length) {
    memcpy(end, line, length);
    return end + length;
}

static char* AppendCodeLines(char* end, const uint8_t* codes, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        end += FormatCardCode(LoadWord32(codes + 4 * size_t(i)), end);
        *end++ = '\r';
        *end++ = '\n';
    }
    return end;
}

uint64_t DeckTextLength(const DeckRecord* record) {
    return DECK_TEXT_FIXED_LENGTH + CodeLinesLength(record->mainCodes, record->mainCount) +
           CodeLinesLength(record->extraCodes, record->extraCount);
}

char* BuildDeckText(const DeckRecord* record) {
    // Measured before it is built, so that a deck of short codes asks for no more than it needs.
    uint64_t needed = DeckTextLength(record) + 1;
    if (needed > UINT32_MAX) {
        return nullptr;
    }
    char* text =
        static_cast<char*>(TaskAlloc(needed > DECK_TEXT_SIZE ? uint32_t(needed) : DECK_TEXT_SIZE));
    if (!text) {
        return nullptr;
    }
    char* end = AppendLine(text, CREATED_BY_LINE, sizeof CREATED_BY_LINE - 1);
    end = AppendLine(end, MAIN_LINE, sizeof MAIN_LINE - 1);
    end = AppendCodeLines(end, record->mainCodes, record->mainCount);
    end = AppendLine(end, EXTRA_LINE, sizeof EXTRA_LINE - 1);
    end = AppendCodeLines(end, record->extraCodes, record->extraCount);
    *end = '\0';
    return text;
}
