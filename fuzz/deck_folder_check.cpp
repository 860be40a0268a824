// Checks a replay's folder after a conversion (only the replay and its well-formed deck files),
// and reads a deck text back into its codes, independently of the code that writes it.
#include "deck_folder_check.h"

#include "little_endian.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

enum : uint32_t {
    CODE_DIGITS_MAX = 10,
    DECK_FILES_MAX = 4,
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

static const char DECK_SUFFIX_TAIL[] = ".ydk";

static int ReadWholeFile(const std::string& path, std::string* text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    text->clear();
    char chunk[65536];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        text->append(chunk, size_t(got));
    }
    close(fd);
    return got == 0;
}

// The deck number of `name`, 1 to DECK_FILES_MAX, or 0 when it is no deck file of the replay.
static uint32_t DeckNumberOf(const std::string& name, const std::string& replayName) {
    size_t digitAt = replayName.size();
    if (name.size() != digitAt + 1 + strlen(DECK_SUFFIX_TAIL) ||
        name.compare(0, digitAt, replayName) != 0 ||
        name.compare(digitAt + 1, std::string::npos, DECK_SUFFIX_TAIL) != 0 ||
        name[digitAt] < '1' || name[digitAt] > char('0' + DECK_FILES_MAX)) {
        return 0;
    }
    return uint32_t(name[digitAt] - '0');
}

int CheckDeckFolder(const char* folder, const char* replayName) {
    DIR* dir = opendir(folder);
    if (!dir) {
        perror(folder);
        return 0;
    }
    int ok = 1;
    int sawReplay = 0;
    uint32_t numbers = 0; // bit n-1 for deck file n
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (name == replayName) {
            sawReplay = 1;
            continue;
        }
        uint32_t number = DeckNumberOf(name, replayName);
        if (number == 0) {
            fprintf(stderr, "unexpected entry in the folder: %s\n", name.c_str());
            ok = 0;
            continue;
        }
        numbers |= 1u << (number - 1);
        std::string text;
        if (!ReadWholeFile(std::string(folder) + "/" + name, &text) ||
            !IsDeckText(text.data(), text.size())) {
            fprintf(stderr, "deck file %s is not well-formed (%zu bytes)\n", name.c_str(),
                    text.size());
            ok = 0;
        }
    }
    closedir(dir);
    if (!sawReplay) {
        fprintf(stderr, "the replay itself is gone\n");
        ok = 0;
    }
    // Deck files are written in record order and stop at the first record that does not fit.
    if ((numbers & (numbers + 1)) != 0) {
        fprintf(stderr, "deck files numbered with a gap: mask 0x%x\n", numbers);
        ok = 0;
    }
    return ok;
}

void ClearDeckFolder(const char* folder, const char* replayName) {
    DIR* dir = opendir(folder);
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && name != replayName) {
            std::string path = std::string(folder) + "/" + name;
            if (unlink(path.c_str()) != 0) {
                rmdir(path.c_str());
            }
        }
    }
    closedir(dir);
}
