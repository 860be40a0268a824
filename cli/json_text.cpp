// Checking UTF-8 and writing JSON strings and base64 by hand.
#include "json_text.h"

#include <stdint.h>

// The length of the UTF-8 sequence at `text`, or 0 when it is not a well-formed one.
static size_t Utf8SequenceLength(const unsigned char* text, size_t left) {
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t length;
    uint32_t lowest;
    uint32_t point;
    // Bytes 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5
    // and up would pass U+10FFFF, so none may lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (left < length) {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        point = point << 6 | (text[i] & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80 gives
    // the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsUtf8(const std::string& text) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        size_t length = Utf8SequenceLength(bytes + at, text.size() - at);
        if (!length) {
            return false;
        }
        at += length;
    }
    return true;
}

void AppendJsonString(const std::string& text, std::string* out) {
    static const char HEX[] = "0123456789abcdef";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    *out += '"';
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = bytes[at];
        size_t length = Utf8SequenceLength(bytes + at, text.size() - at);
        if (length == 0) {
            *out += "\xEF\xBF\xBD";
            // Skipping one byte, not the length the lead promised, keeps what follows: E2 82 and
            // then a quote give two U+FFFD, and the quote is still escaped.
            at++;
        } else if (byte == '"' || byte == '\\') {
            *out += '\\';
            *out += char(byte);
            at++;
        } else if (byte < 0x20) {
            *out += "\\u00";
            *out += HEX[byte >> 4];
            *out += HEX[byte & 0xF];
            at++;
        } else {
            out->append(text, at, length);
            at += length;
        }
    }
    *out += '"';
}

void AppendBase64(const std::string& bytes, std::string* out) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    for (size_t at = 0; at < size; at += 3) {
        // Missing bytes count as zero bits: the lone byte 0x4D makes 0x4D0000, whose first two
        // sextets, 19 and 16, give "TQ", and padding makes it "TQ==".
        uint32_t group = uint32_t(in[at]) << 16;
        if (at + 1 < size) {
            group |= uint32_t(in[at + 1]) << 8;
        }
        if (at + 2 < size) {
            group |= in[at + 2];
        }
        *out += ALPHABET[group >> 18 & 63];
        *out += ALPHABET[group >> 12 & 63];
        *out += at + 1 < size ? ALPHABET[group >> 6 & 63] : '=';
        *out += at + 2 < size ? ALPHABET[group & 63] : '=';
    }
}

void AppendJsonPath(const std::string& path, std::string* out) {
    // Bytes that are not UTF-8 go out as base64 because AppendJsonString would turn them into
    // U+FFFD, and different paths could then read the same.
    if (IsUtf8(path)) {
        *out += "{\"text\":";
        AppendJsonString(path, out);
    } else {
        *out += "{\"bytes\":\"";
        AppendBase64(path, out);
        *out += '"';
    }
    *out += '}';
}
