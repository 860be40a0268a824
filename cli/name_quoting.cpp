// Quoting names that hold control characters or bytes the locale cannot decode.
#include "name_quoting.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

// The length of the character at `text` and whether it is printable. A byte that starts no
// character of the locale's encoding is a character of its own, never printable.
static size_t NextCharacter(const char* text, size_t left, mbstate_t* state, bool* printable) {
    if (MB_CUR_MAX == 1) {
        *printable = isprint(static_cast<unsigned char>(*text)) != 0;
        return 1;
    }
    wchar_t character;
    size_t length = mbrtowc(&character, text, left, state);
    if (length == size_t(-1) || length == size_t(-2) || length == 0) {
        memset(state, 0, sizeof *state);
        *printable = false;
        return 1;
    }
    *printable = iswprint(wint_t(character)) != 0;
    return length;
}

static bool AllPrintable(const std::string& name) {
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (size_t at = 0; at < name.size();) {
        bool printable;
        at += NextCharacter(&name[at], name.size() - at, &state, &printable);
        if (!printable) {
            return false;
        }
    }
    return true;
}

// Appends the $'...' escape of one byte: a letter where the shell has one, else three octal
// digits.
static void AppendEscape(unsigned char byte, std::string* out) {
    static const struct {
        unsigned char byte;
        char letter;
    } LETTERS[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                   {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
    *out += '\\';
    for (const auto& escape : LETTERS) {
        if (escape.byte == byte) {
            *out += escape.letter;
            return;
        }
    }
    *out += char('0' + (byte >> 6));
    *out += char('0' + (byte >> 3 & 7));
    *out += char('0' + (byte & 7));
}

std::string QuotedName(const std::string& name) {
    if (AllPrintable(name)) {
        return name;
    }
    // Printable characters go inside '...', the others inside $'...', a quote mark as '\''.
    std::string quoted = "'";
    bool escaping = false;
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (size_t at = 0; at < name.size();) {
        bool printable;
        size_t length = NextCharacter(&name[at], name.size() - at, &state, &printable);
        if (!printable) {
            if (!escaping) {
                quoted += "'$'";
                escaping = true;
            }
            for (size_t i = 0; i < length; i++) {
                AppendEscape(static_cast<unsigned char>(name[at + i]), &quoted);
            }
        } else if (name[at] == '\'') {
            quoted += "'\\''";
            escaping = false;
        } else {
            if (escaping) {
                quoted += "''";
                escaping = false;
            }
            quoted.append(name, at, length);
        }
        at += length;
    }
    return quoted + "'";
}
