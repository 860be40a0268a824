// Walking a folder tree with fdopendir and readdir, one sorted listing per level held; each
// folder is opened by a path of any length, a piece at a time where it is long.
#include "folder_walk.h"

#include "long_path.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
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

FolderWalk::FolderWalk(const std::string& root, bool followLinks)
    : root_(root), followLinks_(followLinks) {}

// Lists the folder at `path` as a new level; gives errno when it cannot be read, and ELOOP
// when it is one the walk is in already, reached again through a link.
int FolderWalk::Enter(const std::string& path, const std::string& relative) {
    // The root was given by name and is followed; below it a folder may not turn into a link
    // between its listing and its opening.
    int fd = OpenFolder(path, levels_.empty() || followLinks_ ? 0 : O_NOFOLLOW);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) != 0) {
        close(fd);
        fd = -1;
    }
    for (const Level& above : levels_) {
        if (fd >= 0 && above.device == status.st_dev && above.inode == status.st_ino) {
            close(fd);
            return ELOOP;
        }
    }
    DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!folder) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return error;
    }
    Level level{path, relative, {}, 0, status.st_dev, status.st_ino};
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

// What an entry is: a link stays a link unless links are followed.
unsigned char FolderWalk::ResolveType(const std::string& path, unsigned char type) const {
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
    if (type == DT_LNK && followLinks_) {
        if (StatPath(path, &status) != 0) {
            return DT_UNKNOWN;
        }
        return S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    return type;
}

bool FolderWalk::Next(FoundFile* found) {
    if (!started_) {
        started_ = true;
        if (int error = Enter(root_, "")) {
            *found = {root_, "", error, false};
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
                *found = {path, relative, error, false};
                return true;
            }
            continue;
        }
        if (type == DT_REG || type == DT_LNK) {
            *found = {std::move(path), std::move(relative), 0, type == DT_LNK};
            return true;
        }
    }
    return false;
}
