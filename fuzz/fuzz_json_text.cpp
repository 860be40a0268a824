// libFuzzer target: any bytes, written as a JSON string and as a JSON path, give valid JSON
// that a strict decoder reads back as the same text, or as the text with U+FFFD for each byte
// that is not UTF-8, or, for a path that is not UTF-8, as the same bytes from its base64.
#include "json_text.h"
#include "utf8_check.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The four hex digits of a \u escape at `json[at]`; -1 when they are not there.
static long ReadHex4(const std::string& json, size_t at) {
    if (at + 4 > json.size()) {
        return -1;
    }
    long value = 0;
    for (size_t i = 0; i < 4; i++) {
        int digit = HexDigit(json[at + i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Reads the JSON string at `json[*at]` into `out` as RFC 8259 has it: UTF-8 throughout, no
// control character unescaped, only its escapes, surrogates only in pairs.
static bool ReadJsonString(const std::string& json, size_t* at, std::string* out) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(json.data());
    if (*at >= json.size() || json[*at] != '"') {
        return false;
    }
    for (size_t i = *at + 1; i < json.size();) {
        unsigned char c = bytes[i];
        if (c == '"') {
            *at = i + 1;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c != '\\') {
            uint32_t point;
            size_t length = WellFormedLength(bytes + i, json.size() - i, &point);
            if (!length) {
                return false;
            }
            out->append(json, i, length);
            i += length;
            continue;
        }
        if (i + 1 >= json.size()) {
            return false;
        }
        const char* simple = strchr("\"\\/bfnrt", json[i + 1]);
        if (simple && json[i + 1] != '\0') {
            static const char BYTES[] = "\"\\/\b\f\n\r\t";
            *out += BYTES[simple - "\"\\/bfnrt"];
            i += 2;
            continue;
        }
        if (json[i + 1] != 'u') {
            return false;
        }
        long unit = ReadHex4(json, i + 2);
        i += 6;
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        }
        uint32_t point = uint32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long low = json.compare(i, 2, "\\u") == 0 ? ReadHex4(json, i + 2) : -1;
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            point = 0x10000 + (uint32_t(unit - 0xD800) << 10) + uint32_t(low - 0xDC00);
            i += 6;
        }
        AppendUtf8(point, out);
    }
    return false;
}

// Standard base64 with its padding, as a strict decoder takes it: whole groups of four, '='
// only at the end, no bits left over.
static bool ReadBase64(const std::string& text, std::string* out) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) {
        return false;
    }
    for (size_t at = 0; at < text.size(); at += 4) {
        bool last = at + 4 == text.size();
        size_t pad =
            last ? (text[at + 3] == '=') + (text[at + 2] == '=' && text[at + 3] == '=') : 0;
        uint32_t group = 0;
        for (size_t i = 0; i < 4; i++) {
            const char* digit = text[at + i] ? strchr(ALPHABET, text[at + i]) : nullptr;
            if (i >= 4 - pad) {
                group <<= 6;
                continue;
            }
            if (!digit) {
                return false;
            }
            group = group << 6 | uint32_t(digit - ALPHABET);
        }
        if ((pad == 1 && (group & 0xFF)) || (pad == 2 && (group & 0xFFFF))) {
            return false;
        }
        *out += char(group >> 16);
        if (pad < 2) {
            *out += char(group >> 8 & 0xFF);
        }
        if (pad < 1) {
            *out += char(group & 0xFF);
        }
    }
    return true;
}

static void Finding(const char* what, const std::string& json) {
    fprintf(stderr, "%s: %zu bytes of JSON\n", what, json.size());
    abort();
}

// {"text":"..."} or {"bytes":"..."}, read back into the path's bytes.
static bool ReadJsonPath(const std::string& json, bool utf8, std::string* out) {
    const std::string open = utf8 ? "{\"text\":" : "{\"bytes\":";
    if (json.compare(0, open.size(), open) != 0 || json.empty() || json.back() != '}') {
        return false;
    }
    size_t at = open.size();
    std::string value;
    if (!ReadJsonString(json, &at, &value) || at != json.size() - 1) {
        return false;
    }
    if (utf8) {
        *out = value;
        return true;
    }
    return ReadBase64(value, out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    bool utf8 = IsWellFormed(text);
    if (IsUtf8(text) != utf8) {
        Finding("IsUtf8 and the standard's table disagree", text);
    }

    std::string json;
    AppendJsonString(text, &json);
    std::string decoded;
    size_t at = 0;
    if (!ReadJsonString(json, &at, &decoded) || at != json.size()) {
        Finding("the string is not valid JSON", json);
    }
    if (decoded != WithReplacements(text)) {
        Finding("the string does not read back as its text", json);
    }

    std::string path;
    AppendJsonPath(text, &path);
    std::string pathBytes;
    if (!ReadJsonPath(path, utf8, &pathBytes) || pathBytes != text) {
        Finding("the path does not read back as its bytes", path);
    }
    return 0;
}
