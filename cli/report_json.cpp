// Writing the JSON objects by hand: paths as text or base64, numbers in decimal.
#include "report_json.h"

#include "report_text.h"

#include <stdint.h>
#include <stdio.h>

// The length of the UTF-8 sequence at `text`, or 0 when it is not a well-formed one
// (overlong forms, surrogates and code points past U+10FFFF are not).
static size_t Utf8SequenceLength(const unsigned char* text, size_t left) {
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    size_t length;
    uint32_t lowest;
    uint32_t point;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length) {
        return 0;
    }
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80) {
            return 0;
        }
        point = point << 6 | (text[i] & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

static bool IsUtf8(const std::string& text) {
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

// A JSON string of UTF-8 `text`; a byte that is not part of well-formed UTF-8 becomes U+FFFD.
static void AppendJsonString(const std::string& text, std::string* out) {
    static const char HEX[] = "0123456789abcdef";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    *out += '"';
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = bytes[at];
        size_t length = Utf8SequenceLength(bytes + at, text.size() - at);
        if (length == 0) {
            *out += "\xEF\xBF\xBD";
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

static void AppendBase64(const std::string& bytes, std::string* out) {
    static const char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    for (size_t at = 0; at < size; at += 3) {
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

static void AppendJsonPath(const std::string& path, std::string* out) {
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

static void AppendJsonMessage(const std::string& message, std::string* out) {
    if (message.empty()) {
        *out += "null";
    } else {
        AppendJsonString(message, out);
    }
}

static void AppendNumber(uint64_t number, std::string* out) {
    char digits[24];
    int length = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    out->append(digits, size_t(length));
}

static void AppendCodes(const std::vector<uint32_t>& codes, std::string* out) {
    *out += '[';
    for (size_t i = 0; i < codes.size(); i++) {
        if (i) {
            *out += ',';
        }
        AppendNumber(codes[i], out);
    }
    *out += ']';
}

static void AppendField(const char* name, std::string* out) {
    *out += ",\"";
    *out += name;
    *out += "\":";
}

static void AppendCount(const char* name, bool known, uint64_t number, std::string* out) {
    AppendField(name, out);
    if (known) {
        AppendNumber(number, out);
    } else {
        *out += "null";
    }
}

void AppendJsonLine(const ReplayJob& job, ReplayOutcome outcome, bool dryRun, std::string* line) {
    *line += "{\"path\":";
    AppendJsonPath(job.path, line);
    AppendField("outcome", line);
    *line += '"';
    *line += ReplayOutcomeWord(outcome);
    *line += '"';
    AppendCount("declared_body_bytes", job.fileRead, job.declaredBodySize, line);
    AppendCount("unpacked_body_bytes", job.fileRead, job.producedBodySize, line);
    AppendCount("declared_decks", job.fileRead, job.declaredDeckCount, line);
    AppendField("decks", line);
    *line += '[';
    for (uint32_t i = 0; i < job.deckCount; i++) {
        const DeckResult& deck = job.decks[i];
        *line += i ? ",{\"number\":" : "{\"number\":";
        AppendNumber(i + 1, line);
        AppendField("path", line);
        AppendJsonPath(deck.path, line);
        AppendField("state", line);
        *line += '"';
        *line += DeckStateWord(deck.state);
        *line += '"';
        AppendField("main", line);
        AppendCodes(deck.mainCodes, line);
        AppendField("extra", line);
        AppendCodes(deck.extraCodes, line);
        AppendField("message", line);
        AppendJsonMessage(DeckMessage(deck), line);
        *line += '}';
    }
    *line += ']';
    AppendField("message", line);
    AppendJsonMessage(ReplayMessage(job, outcome, dryRun), line);
    *line += "}\n";
}
