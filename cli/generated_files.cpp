// The files that --generate writes, by kind.
#include "generated_files.h"

#include "completions.h"
#include "manual_page.h"

#include <string.h>

// One table serves both the lookup, which matches a kind exactly and by case, and the list of
// kinds for messages, so a row added here reaches both, in row order.
static const GeneratedFile GENERATED_FILES[] = {
    {"man", ManualPage},
    {"bash", BashCompletion},
    {"zsh", ZshCompletion},
    {"fish", FishCompletion},
};

static const size_t GENERATED_FILE_COUNT = sizeof GENERATED_FILES / sizeof GENERATED_FILES[0];

const GeneratedFile* FindGeneratedFile(const char* kind) {
    for (const GeneratedFile& file : GENERATED_FILES) {
        if (strcmp(file.kind, kind) == 0) {
            return &file;
        }
    }
    return nullptr;
}

std::string GeneratedFileKinds() {
    std::string kinds;
    for (size_t i = 0; i < GENERATED_FILE_COUNT; i++) {
        // With four rows, i = 1 and 2 take ", " and i = 3 takes " or ".
        kinds += i == 0 ? "" : i + 1 == GENERATED_FILE_COUNT ? " or " : ", ";
        kinds += GENERATED_FILES[i].kind;
    }
    return kinds;
}
