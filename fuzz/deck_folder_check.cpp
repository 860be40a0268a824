// Checks a replay's folder after a conversion: only the replay and its well-formed deck files.
#include "deck_folder_check.h"

#include "deck_text_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

enum : uint32_t {
    DECK_FILES_MAX = 4,
};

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
