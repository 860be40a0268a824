// Walking a folder tree with fdopendir and readdir, one sorted listing per level held; each
// folder is opened by a path of any length, a piece at a time where it is long.
#include "folder_walk.h"

#include "long_path.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

static const char DECK_FILE_ENDING[] = ".ydk";

bool IsDeckFileName(const std::string& name) {
    size_t length = sizeof DECK_FILE_ENDING - 1;
    return name.size() >= length &&
           name.compare(name.size() - length, length, DECK_FILE_ENDING) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

FolderWalk::FolderWalk(const std::string& root) : root_(root) {}

// Lists the folder at `path` as a new level; gives errno when it cannot be read.
int FolderWalk::Enter(const std::string& path, const std::string& relative) {
    int fd = OpenFolder(path);
    DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!folder) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return error;
    }
    Level level{path, relative, {}, 0};
    // readdir gives null at the end and on an error alike; only errno tells them apart, and a
    // listing cut short must not pass for the whole folder.
    for (errno = 0; struct dirent* entry = readdir(folder); errno = 0) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        level.entries.push_back({name, entry->d_type});
    }
    int error = errno;
    closedir(folder);
    if (error) {
        return error;
    }
    // std::string compares its characters as unsigned bytes.
    std::sort(level.entries.begin(), level.entries.end(),
              [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    levels_.push_back(std::move(level));
    return 0;
}

// What an entry is, following a link only to learn whether it names a regular file.
static unsigned char ResolveType(const std::string& path, unsigned char type) {
    struct stat status;
    if (type == DT_UNKNOWN) {
        if (LstatPath(path, &status) != 0) {
            return DT_UNKNOWN;
        }
        type = S_ISDIR(status.st_mode)   ? DT_DIR
               : S_ISLNK(status.st_mode) ? DT_LNK
               : S_ISREG(status.st_mode) ? DT_REG
                                         : DT_UNKNOWN;
    }
    if (type == DT_LNK) {
        return StatPath(path, &status) == 0 && S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    return type;
}

bool FolderWalk::Next(FoundFile* found) {
    if (!started_) {
        started_ = true;
        if (int error = Enter(root_, "")) {
            *found = {root_, "", error};
            return true;
        }
    }
    while (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.next == level.entries.size()) {
            levels_.pop_back();
            continue;
        }
        const WalkEntry& entry = level.entries[level.next++];
        std::string path = JoinPath(level.path, entry.name);
        std::string relative = JoinPath(level.relative, entry.name);
        if (entry.type != DT_DIR && IsDeckFileName(entry.name)) {
            continue;
        }
        unsigned char type = ResolveType(path, entry.type);
        if (type == DT_DIR) {
            // `level` may move when the new level is pushed.
            if (int error = Enter(path, relative)) {
                *found = {path, relative, error};
                return true;
            }
            continue;
        }
        if (type == DT_REG) {
            *found = {std::move(path), std::move(relative), 0};
            return true;
        }
    }
    return false;
}
