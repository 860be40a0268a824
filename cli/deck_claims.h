// Which replay of the run owns each deck file. Deck files are named by a base (the replay's
// path, or its place under the output folder) and "N.ydk", so two replays can only write the
// same deck file when their bases name the same file: one entry a base, keyed by the identity
// of its folder and its name, whatever links, "." or ".." the path is spelled with. An entry
// is kept compactly, for the whole run: a 64-bit hash of its key, with a seed of the run (two
// keys of a million-replay run share one once in some 10^7 runs), and the claiming replay's
// path in one shared block, its folder kept once.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DeckClaims {
  public:
    DeckClaims();
    // The key of `base`: its folder's device and inode, once the folder exists, and its name.
    // A folder that is missing is keyed by its parent's key and its own name, and keeps that
    // key once it is made.
    std::string KeyOf(const std::string& base);
    // Notes `key` in the given order for a replay still to be reported; true when no replay
    // before it has it: none claimed it, and none still to be reported may claim it.
    bool Reserve(const std::string& key);
    // Claims `key` for `replay`, in the given order, once it is known to have deck files;
    // false, with the holder in `*holder`, when an earlier replay claimed it.
    bool Claim(const std::string& key, const std::string& replay, std::string* holder);
    // Gives up the reservation of a replay that has no deck files, so that a run keeps an
    // entry only for the replays that write some.
    void Drop(const std::string& key);
    // The memory the entries take.
    uint64_t Bytes();

  private:
    std::string FolderKey(const std::string& folder, unsigned links);
    std::string ExistingFolderKey(const std::string& folder, const std::string& identity,
                                  unsigned links);
    std::string MissingFolderKey(const std::string& folder, unsigned links);

    // 16 bytes a base. An empty slot has the hash 0, which no key's hash has.
    struct Slot {
        uint64_t hash;
        uint32_t claimer; // 1 + its offset in claimers_, or 0 until claimed
        uint32_t pending; // reserved by replays not reported yet
    };
    Slot* Find(const std::string& key, bool add);
    void Grow();
    void Remove(Slot* slot);
    uint32_t NoteClaimer(const std::string& replay);
    std::string ClaimerAt(uint32_t claimer) const;

    std::mutex lock_;
    uint64_t seed_;
    std::vector<Slot> slots_; // open addressing, linear probing; a power of two of them
    size_t used_ = 0;
    // Each claiming replay as the number of its folder in claimerFolders_ (4 bytes), its last
    // name and a NUL, in blocks that are never moved: the folders of a walk are kept once.
    std::vector<std::unique_ptr<char[]>> claimerBlocks_;
    size_t claimersEnd_ = 0; // where the next one goes, counted over the blocks
    std::vector<std::string> claimerFolders_;
    std::unordered_map<std::string, uint32_t> claimerFolderNumbers_;
    uint64_t folderBytes_ = 0;
    std::unordered_map<std::string, std::string> folderKeys_; // "device:inode": its key
    std::unordered_set<std::string> missingFolders_;          // keys given to missing folders
};
