// A fresh folder per test, and what the conversion left in it.
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// Gives a test a folder of its own, made by mkdtemp under TMPDIR, or under /tmp when that is unset
// or empty, and removes it with its contents when the object goes. The free functions read a file
// back whole and collect what an action writes to standard error.
ScratchDir::ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelmora-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
    // NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    path_ = name.data();
}

// A link is removed, never followed: its target may lie outside the scratch folder.
static void RemoveTree(const std::string& path) {
    struct stat status;
    DIR* dir = lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? opendir(path.c_str())
                                                                            : nullptr;
    if (dir) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Following "." would recurse without end, and ".." would climb out of the folder
            // being removed.
            if (name != "." && name != "..") {
                RemoveTree(path + "/" + name);
            }
        }
        closedir(dir);
        // rmdir takes only an empty folder, so it comes after the entries are gone.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

ScratchDir::~ScratchDir() {
    RemoveTree(path_);
}

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir gives no fixed order, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// False means the file did not open, and `text` is then left as it was.
bool ReadFileText(const std::string& path, std::string* text) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    text->clear();
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        text->append(chunk, got);
    }
    fclose(file);
    return true;
}

std::string CaptureStderr(const std::function<void()>& action) {
    fflush(stderr);
    FILE* capture = tmpfile();
    int saved = dup(2);
    // Descriptor 2 itself is redirected, so writes that bypass stdio are caught too. The flush
    // before it sends earlier text to the real standard error, and the one after the action gets
    // buffered text into the capture before descriptor 2 is restored.
    dup2(fileno(capture), 2);
    action();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    rewind(capture);
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, capture)) > 0) {
        text.append(chunk, got);
    }
    fclose(capture);
    return text;
}
