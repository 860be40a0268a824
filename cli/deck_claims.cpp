// The claimed deck files of a run, keyed by the identity of their folders.
#include "deck_claims.h"

#include "long_path.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <random>
#include <vector>

enum : unsigned {
    LINKS_MAX = 40, // as the kernel follows them
    SLOTS_MIN = 1024,
    // A claimer's last name is at most NAME_MAX bytes: every one fits a block.
    CLAIMER_BLOCK_SIZE = 64 * 1024,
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

// FNV-1a from a seed of the run, then mixed as splitmix64 ends: names a stranger chose are
// not known to collide.
static uint64_t HashKey(const std::string& key, uint64_t seed) {
    uint64_t hash = seed ^ 0xCBF29CE484222325u;
    for (unsigned char byte : key) {
        hash = (hash ^ byte) * 0x100000001B3u;
    }
    hash = (hash ^ hash >> 30) * 0xBF58476D1CE4E5B9u;
    hash = (hash ^ hash >> 27) * 0x94D049BB133111EBu;
    return hash ^ hash >> 31;
}

DeckClaims::DeckClaims() {
    std::random_device random;
    seed_ = uint64_t(random()) << 32 ^ random();
}

void DeckClaims::Grow() {
    std::vector<Slot> old(std::max<size_t>(SLOTS_MIN, slots_.size() * 2), Slot{0, 0, 0});
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.hash) {
            size_t at = slot.hash & mask;
            while (slots_[at].hash) {
                at = (at + 1) & mask;
            }
            slots_[at] = slot;
        }
    }
}

// The slot of `key`; a new one when `add`, else null when it has none.
DeckClaims::Slot* DeckClaims::Find(const std::string& key, bool add) {
    uint64_t hash = HashKey(key, seed_);
    hash |= !hash;
    // Linear probing stays short enough up to seven eighths full.
    if (add && (used_ + 1) * 8 > slots_.size() * 7) {
        Grow();
    }
    if (slots_.empty()) {
        return nullptr;
    }
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.hash == hash) {
            return &slot;
        }
        if (!slot.hash) {
            if (!add) {
                return nullptr;
            }
            slot = Slot{hash, 0, 0};
            used_++;
            return &slot;
        }
    }
}

// Empties `slot`, moving back the slots after it that probing would no longer reach.
void DeckClaims::Remove(Slot* slot) {
    size_t mask = slots_.size() - 1;
    size_t hole = size_t(slot - slots_.data());
    for (size_t at = (hole + 1) & mask; slots_[at].hash; at = (at + 1) & mask) {
        size_t home = slots_[at].hash & mask;
        // Whether `home` lies cyclically in (hole, at]: then the slot stays.
        bool stays = hole <= at ? hole < home && home <= at : hole < home || home <= at;
        if (!stays) {
            slots_[hole] = slots_[at];
            hole = at;
        }
    }
    slots_[hole] = Slot{0, 0, 0};
    used_--;
}

// Keeps `replay` among the claimers; gives 1 + where.
uint32_t DeckClaims::NoteClaimer(const std::string& replay) {
    size_t slash = replay.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : replay.substr(0, slash + 1);
    auto known = claimerFolderNumbers_.find(folder);
    uint32_t number;
    if (known != claimerFolderNumbers_.end()) {
        number = known->second;
    } else {
        number = uint32_t(claimerFolders_.size());
        claimerFolders_.push_back(folder);
        claimerFolderNumbers_.emplace(folder, number);
        // The folder twice, with what the map and the list keep beside each.
        folderBytes_ += 2 * (folder.capacity() + sizeof folder) + 4 * sizeof(void*);
    }
    const char* name = replay.c_str() + folder.size();
    size_t size = sizeof number + strlen(name) + 1;
    size_t inBlock = claimersEnd_ % CLAIMER_BLOCK_SIZE;
    if (size > CLAIMER_BLOCK_SIZE) {
        throw std::bad_alloc();
    }
    if (claimerBlocks_.empty() || inBlock + size > CLAIMER_BLOCK_SIZE) {
        if (!claimerBlocks_.empty()) {
            claimersEnd_ += CLAIMER_BLOCK_SIZE - inBlock;
        }
        if (claimersEnd_ + CLAIMER_BLOCK_SIZE >= UINT32_MAX) {
            throw std::bad_alloc();
        }
        claimerBlocks_.emplace_back(new char[CLAIMER_BLOCK_SIZE]);
        inBlock = 0;
    }
    char* at = claimerBlocks_.back().get() + inBlock;
    memcpy(at, &number, sizeof number);
    memcpy(at + sizeof number, name, size - sizeof number);
    uint32_t claimer = uint32_t(claimersEnd_ + 1);
    claimersEnd_ += size;
    return claimer;
}

std::string DeckClaims::ClaimerAt(uint32_t claimer) const {
    const char* at = claimerBlocks_[(claimer - 1) / CLAIMER_BLOCK_SIZE].get() +
                     (claimer - 1) % CLAIMER_BLOCK_SIZE;
    uint32_t number;
    memcpy(&number, at, sizeof number);
    return claimerFolders_[number] + (at + sizeof number);
}

bool DeckClaims::Reserve(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    Slot* slot = Find(key, true);
    bool first = slot->claimer == 0 && slot->pending == 0;
    slot->pending++;
    return first;
}

bool DeckClaims::Claim(const std::string& key, const std::string& replay, std::string* holder) {
    std::lock_guard<std::mutex> hold(lock_);
    Slot* slot = Find(key, true);
    slot->pending -= slot->pending > 0;
    if (slot->claimer != 0) {
        *holder = ClaimerAt(slot->claimer);
        return false;
    }
    slot->claimer = NoteClaimer(replay);
    return true;
}

void DeckClaims::Drop(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    Slot* slot = Find(key, false);
    if (!slot) {
        return;
    }
    slot->pending -= slot->pending > 0;
    if (slot->claimer == 0 && slot->pending == 0) {
        Remove(slot);
    }
}

uint64_t DeckClaims::Bytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return uint64_t(slots_.capacity()) * sizeof(Slot) +
           uint64_t(claimerBlocks_.size()) * CLAIMER_BLOCK_SIZE + folderBytes_;
}
