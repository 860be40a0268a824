// The claimed deck files of a run, keyed by the identity of their folders.
#include "deck_claims.h"

#include "long_path.h"

#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

enum : unsigned {
    LINKS_MAX = 40, // as the kernel follows them
};

// `path` as its parent folder and last name, trailing slashes dropped: "a/b" is "a" and "b",
// "b" is "." and "b", "/b" is "/" and "b"; "/" has no name.
static void SplitPath(const std::string& path, std::string* parent, std::string* name) {
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        *parent = "/";
        name->clear();
        return;
    }
    size_t slash = path.find_last_of('/', end);
    *name = path.substr(slash == std::string::npos ? 0 : slash + 1,
                        slash == std::string::npos ? end + 1 : end - slash);
    if (slash == std::string::npos) {
        *parent = ".";
    } else {
        size_t parentEnd = path.find_last_not_of('/', slash);
        *parent = parentEnd == std::string::npos ? "/" : path.substr(0, parentEnd + 1);
    }
}

// Where the link at `path` leads, as a path from here; false when it cannot be read.
static bool LinkTarget(const std::string& path, const std::string& parent, std::string* target) {
    PathAt at;
    if (!ReachPath(path, &at)) {
        return false;
    }
    std::vector<char> text(PATH_MAX);
    ssize_t length;
    while ((length = readlinkat(at.folder, at.name.c_str(), text.data(), text.size())) >= 0 &&
           size_t(length) == text.size()) {
        text.resize(text.size() * 2);
    }
    ClosePathAt(&at);
    if (length < 0) {
        return false;
    }
    target->assign(text.data(), size_t(length));
    if ((*target)[0] != '/') {
        *target = parent + "/" + *target;
    }
    return true;
}

static std::string IdentityOf(const struct stat& status) {
    char text[48];
    snprintf(text, sizeof text, "%llx:%llx", static_cast<unsigned long long>(status.st_dev),
             static_cast<unsigned long long>(status.st_ino));
    return text;
}

std::string DeckClaims::FolderKey(const std::string& folder, unsigned links) {
    struct stat status;
    if (StatPath(folder, &status) == 0 && S_ISDIR(status.st_mode)) {
        return ExistingFolderKey(folder, IdentityOf(status), links);
    }
    std::string parent, name;
    SplitPath(folder, &parent, &name);
    std::string target;
    if (LstatPath(folder, &status) == 0 && S_ISLNK(status.st_mode) && links < LINKS_MAX &&
        LinkTarget(folder, parent, &target)) {
        return FolderKey(target, links + 1);
    }
    return MissingFolderKey(folder, links);
}

std::string DeckClaims::ExistingFolderKey(const std::string& folder, const std::string& identity,
                                          unsigned links) {
    auto known = folderKeys_.find(identity);
    if (known != folderKeys_.end()) {
        return known->second;
    }
    std::string key = identity;
    // A folder that was missing earlier in the run and has been made since keeps the key it
    // had then; only such a folder can have one.
    if (!missingFolders_.empty()) {
        std::string parent, name;
        SplitPath(folder, &parent, &name);
        struct stat status;
        std::string target;
        if (LstatPath(folder, &status) == 0 && S_ISLNK(status.st_mode)) {
            if (links < LINKS_MAX && LinkTarget(folder, parent, &target)) {
                key = FolderKey(target, links + 1);
            }
        } else if (!name.empty() && name != "." && name != "..") {
            std::string before = FolderKey(parent, links) + "/" + name;
            if (missingFolders_.count(before)) {
                key = before;
            }
        }
    }
    folderKeys_.emplace(identity, key);
    return key;
}

// A missing folder will be made where its spelling says, by the deck writer's mkdir -p: below
// its parent, as a real folder, so that a ".." after it leads back to that parent.
std::string DeckClaims::MissingFolderKey(const std::string& folder, unsigned links) {
    std::string parent, name;
    SplitPath(folder, &parent, &name);
    if (name.empty() || parent == folder) {
        return folder;
    }
    std::string parentKey = FolderKey(parent, links);
    if (name == ".") {
        return parentKey;
    }
    if (name == "..") {
        size_t slash = parentKey.find_last_of('/');
        return slash == std::string::npos ? parentKey + "/.." : parentKey.substr(0, slash);
    }
    std::string key = parentKey + "/" + name;
    missingFolders_.insert(key);
    return key;
}

std::string DeckClaims::KeyOf(const std::string& base) {
    std::string folder, name;
    SplitPath(base, &folder, &name);
    std::lock_guard<std::mutex> hold(lock_);
    return FolderKey(folder, 0) + "/" + name;
}

bool DeckClaims::Reserve(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = claimers_[key];
    bool first = entry.claimer.empty() && entry.pending == 0;
    entry.pending++;
    return first;
}

bool DeckClaims::Claim(const std::string& key, const std::string& replay, std::string* holder) {
    std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = claimers_[key];
    entry.pending -= entry.pending > 0;
    if (!entry.claimer.empty()) {
        *holder = entry.claimer;
        return false;
    }
    entry.claimer = replay;
    return true;
}

void DeckClaims::Drop(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = claimers_.find(key);
    if (found == claimers_.end()) {
        return;
    }
    Entry& entry = found->second;
    entry.pending -= entry.pending > 0;
    if (entry.claimer.empty() && entry.pending == 0) {
        claimers_.erase(found);
    }
}
