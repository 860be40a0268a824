// Well-formed UTF-8 by the ranges of each byte of a sequence.
#include "utf8_check.h"

// Checks and decodes UTF-8 by finding the row whose range holds the first byte. WithReplacements
// and IsWellFormed walk a string by calling WellFormedLength at each position with the bytes left,
// and step on by the length it gives. AppendUtf8 goes the other way, from code point to bytes.
struct SequenceRange {
    unsigned char leadLow, leadHigh;
    size_t length;
    unsigned char secondLow, secondHigh; // the other trailing bytes are 0x80 to 0xBF
};

// The standard's table of well-formed sequences: the second byte's range shuts out overlong
// forms, the surrogates and what lies past U+10FFFF.
static const SequenceRange RANGES[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// `left` must be at least 1, as text[0] is read unchecked; `*point` is set only on success.
size_t WellFormedLength(const unsigned char* text, size_t left, uint32_t* point) {
    for (const SequenceRange& range : RANGES) {
        if (text[0] < range.leadLow || text[0] > range.leadHigh) {
            continue;
        }
        // Must come before any trailing byte is read. The lead ranges do not overlap, so no later
        // row could fit.
        if (left < range.length) {
            return 0;
        }
        if (range.length == 1) {
            *point = text[0];
            return 1;
        }
        if (text[1] < range.secondLow || text[1] > range.secondHigh) {
            return 0;
        }
        // Indexed by length. E2 82 AC: 0xE2 & 0x0F is 2, then 0x82, then 0x20AC.
        static const unsigned char LEAD_BITS[] = {0, 0, 0x1F, 0x0F, 0x07};
        uint32_t value = text[0] & LEAD_BITS[range.length];
        for (size_t i = 1; i < range.length; i++) {
            if (text[i] < 0x80 || text[i] > 0xBF) {
                return 0;
            }
            value = value << 6 | (text[i] & 0x3F);
        }
        *point = value;
        return range.length;
    }
    // Reached by leads in no row: 0x80 to 0xC1 and 0xF5 to 0xFF.
    return 0;
}

std::string WithReplacements(const std::string& text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    for (size_t at = 0; at < text.size();) {
        uint32_t point;
        size_t length = WellFormedLength(bytes + at, text.size() - at, &point);
        if (length) {
            out.append(text, at, length);
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a cut-off E2 82 gives two replacements.
            at++;
        }
    }
    return out;
}

bool IsWellFormed(const std::string& text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Empty text never enters the loop and counts as well-formed.
    for (size_t at = 0; at < text.size();) {
        uint32_t point;
        size_t length = WellFormedLength(bytes + at, text.size() - at, &point);
        if (!length) {
            return false;
        }
        at += length;
    }
    return true;
}

// `point` is not checked: 0xD800 would give ED A0 80, which IsWellFormed refuses.
void AppendUtf8(uint32_t point, std::string* out) {
    if (point < 0x80) {
        *out += char(point);
    } else if (point < 0x800) {
        *out += char(0xC0 | point >> 6);
        *out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out += char(0xE0 | point >> 12);
        *out += char(0x80 | (point >> 6 & 0x3F));
        *out += char(0x80 | (point & 0x3F));
    } else {
        *out += char(0xF0 | point >> 18);
        *out += char(0x80 | (point >> 12 & 0x3F));
        *out += char(0x80 | (point >> 6 & 0x3F));
        *out += char(0x80 | (point & 0x3F));
    }
}
