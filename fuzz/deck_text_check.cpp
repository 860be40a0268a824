// Reading a deck text back into its codes, independently of the code that writes it.
#include "deck_text_check.h"

#include "little_endian.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

enum : uint32_t {
    CODE_DIGITS_MAX = 10,
};

static const char CREATED_BY_LINE[] = "#created by Pelmora(Lunzetta)";
static const char MAIN_LINE[] = "#main";
static const char EXTRA_LINE[] = "#extra";

struct TextCursor {
    const char* at;
    const char* end;
};

// Takes the next line, which must end in CR LF; gives 0 at the end of the text or when the
// line lacks its CR LF. The line is [*line, *line + *lineLength).
static int NextLine(TextCursor* cursor, const char** line, size_t* lineLength) {
    size_t left = size_t(cursor->end - cursor->at);
    const char* lf = static_cast<const char*>(memchr(cursor->at, '\n', left));
    if (!lf || lf == cursor->at || lf[-1] != '\r') {
        return 0;
    }
    *line = cursor->at;
    *lineLength = size_t(lf - 1 - cursor->at);
    cursor->at = lf + 1;
    return 1;
}

static int IsLine(const char* line, size_t length, const char* expected) {
    return length == strlen(expected) && memcmp(line, expected, length) == 0;
}

// A card code as the "%lu" of a 32-bit word writes it: no sign, no leading zero, at most
// 4294967295.
static int ReadCardCode(const char* line, size_t length, uint32_t* code) {
    if (length == 0 || length > CODE_DIGITS_MAX || (line[0] == '0' && length > 1)) {
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        value = value * 10 + uint64_t(line[i] - '0');
    }
    *code = uint32_t(value);
    return value <= UINT32_MAX;
}

// Reads code lines into `codes` up to the line `stop`; gives 1 when `stop` came, or when
// `stop` is null and the text ended cleanly.
static int ReadCodeLines(TextCursor* cursor, const char* stop, std::vector<uint32_t>* codes) {
    const char* line;
    size_t length;
    while (cursor->at < cursor->end && NextLine(cursor, &line, &length)) {
        if (stop && IsLine(line, length, stop)) {
            return 1;
        }
        uint32_t code;
        if (!ReadCardCode(line, length, &code)) {
            return 0;
        }
        codes->push_back(code);
    }
    return !stop && cursor->at == cursor->end;
}

static int ParseDeckText(const char* text, size_t length, std::vector<uint32_t>* mainCodes,
                         std::vector<uint32_t>* extraCodes) {
    TextCursor cursor = {text, text + length};
    const char* line;
    size_t lineLength;
    return NextLine(&cursor, &line, &lineLength) && IsLine(line, lineLength, CREATED_BY_LINE) &&
           NextLine(&cursor, &line, &lineLength) && IsLine(line, lineLength, MAIN_LINE) &&
           ReadCodeLines(&cursor, EXTRA_LINE, mainCodes) &&
           ReadCodeLines(&cursor, nullptr, extraCodes);
}

int IsDeckText(const char* text, size_t length) {
    std::vector<uint32_t> mainCodes;
    std::vector<uint32_t> extraCodes;
    return ParseDeckText(text, length, &mainCodes, &extraCodes);
}

static int SameCodes(const std::vector<uint32_t>& codes, const uint8_t* words, uint32_t count) {
    if (codes.size() != count) {
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (codes[i] != LoadWord32(words + 4 * size_t(i))) {
            return 0;
        }
    }
    return 1;
}

int IsDeckTextOf(const char* text, size_t length, const DeckRecord* record) {
    std::vector<uint32_t> mainCodes;
    std::vector<uint32_t> extraCodes;
    if (!ParseDeckText(text, length, &mainCodes, &extraCodes)) {
        fprintf(stderr, "a deck text is not well-formed (%zu bytes)\n", length);
        return 0;
    }
    if (!SameCodes(mainCodes, record->mainCodes, record->mainCount) ||
        !SameCodes(extraCodes, record->extraCodes, record->extraCount)) {
        fprintf(stderr, "a deck text holds %zu + %zu codes, its record %u + %u others\n",
                mainCodes.size(), extraCodes.size(), record->mainCount, record->extraCount);
        return 0;
    }
    return 1;
}
