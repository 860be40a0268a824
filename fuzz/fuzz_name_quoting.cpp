// libFuzzer target: any name, quoted as the command prints it under the C locale or a UTF-8
// one (the first byte chooses), reads back as the same bytes through the shell's quoting, and
// holds nothing a terminal would act on.
#include "name_quoting.h"
#include "utf8_check.h"

#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

static locale_t utf8Locale;
static locale_t cLocale;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    cLocale = newlocale(LC_CTYPE_MASK, "C", nullptr);
    if (!utf8Locale || !cLocale) {
        perror("newlocale C.UTF-8");
        abort();
    }
    return 0;
}

// One escape of $'...' at `word[*at]`, just after its backslash, as bash reads it.
static bool ReadAnsiEscape(const std::string& word, size_t* at, std::string* out) {
    static const struct {
        char letter;
        char byte;
    } LETTERS[] = {{'a', '\a'},  {'b', '\b'}, {'e', '\033'}, {'E', '\033'}, {'f', '\f'},
                   {'n', '\n'},  {'r', '\r'}, {'t', '\t'},   {'v', '\v'},   {'\\', '\\'},
                   {'\'', '\''}, {'"', '"'},  {'?', '?'}};
    if (*at >= word.size()) {
        return false;
    }
    char letter = word[*at];
    for (const auto& escape : LETTERS) {
        if (escape.letter == letter) {
            *out += escape.byte;
            ++*at;
            return true;
        }
    }
    // One to three octal digits, of which the low eight bits are the byte.
    unsigned value = 0;
    size_t digits = 0;
    while (digits < 3 && *at < word.size() && word[*at] >= '0' && word[*at] <= '7') {
        value = value * 8 + unsigned(word[*at] - '0');
        ++*at;
        digits++;
    }
    if (digits == 0) {
        return false; // \x, \u, \c and the rest: never written by the quoting
    }
    *out += char(value & 0xFF);
    return true;
}

// The bytes one shell word made only of '...', $'...' and \x pieces stands for; false when the
// word holds anything else (an unquoted character, an unclosed quote) that the shell would read
// otherwise or that could split it.
static bool ReadShellWord(const std::string& word, std::string* out) {
    for (size_t at = 0; at < word.size();) {
        if (word[at] == '\'') {
            size_t close = word.find('\'', at + 1);
            if (close == std::string::npos) {
                return false;
            }
            out->append(word, at + 1, close - at - 1);
            at = close + 1;
        } else if (word.compare(at, 2, "$'") == 0) {
            for (at += 2;;) {
                if (at >= word.size()) {
                    return false;
                }
                char c = word[at++];
                if (c == '\'') {
                    break;
                }
                if (c != '\\') {
                    *out += c;
                } else if (!ReadAnsiEscape(word, &at, out)) {
                    return false;
                }
            }
        } else if (word[at] == '\\' && at + 1 < word.size() && word[at + 1] != '\n') {
            *out += word[at + 1];
            at += 2;
        } else {
            return false;
        }
    }
    return true;
}

// What a terminal would take as a control: C0, DEL, and (where the locale is UTF-8) C1 and
// bytes that are no character at all. Necessary for a printable text, not sufficient.
static bool HoldsControls(const std::string& text, bool utf8) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        uint32_t point = bytes[at];
        size_t length = 1;
        if (utf8) {
            length = WellFormedLength(bytes + at, text.size() - at, &point);
            if (!length) {
                return true;
            }
        } else if (point >= 0x80) {
            return true;
        }
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
            return true;
        }
        at += length;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    bool utf8 = (data[0] & 1) == 0;
    // A name never holds a zero byte, and the shell's $'\0' would end the word there.
    std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (name.find('\0') != std::string::npos) {
        return 0;
    }
    uselocale(utf8 ? utf8Locale : cLocale);
    std::string quoted = QuotedName(name);
    uselocale(LC_GLOBAL_LOCALE);

    if (HoldsControls(quoted, utf8)) {
        fprintf(stderr, "the printed name holds a control: %zu bytes\n", quoted.size());
        abort();
    }
    if (quoted == name) {
        return 0;
    }
    std::string readBack;
    if (!ReadShellWord(quoted, &readBack) || readBack != name) {
        fprintf(stderr, "the quoted name does not read back: %s\n", quoted.c_str());
        abort();
    }
    return 0;
}
