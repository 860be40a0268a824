// Which replay of the run owns each deck file. Deck files are named by a base (the replay's
// path, or its place under the output folder) and "N.ydk", so two replays can only write the
// same deck file when their bases name the same file: one entry a base, keyed by the identity
// of its folder and its name, whatever links, "." or ".." the path is spelled with.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

class DeckClaims {
  public:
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

  private:
    std::string FolderKey(const std::string& folder, unsigned links);
    std::string ExistingFolderKey(const std::string& folder, const std::string& identity,
                                  unsigned links);
    std::string MissingFolderKey(const std::string& folder, unsigned links);

    struct Entry {
        std::string claimer;  // empty until claimed
        uint64_t pending = 0; // reserved by replays not reported yet
    };

    std::mutex lock_;
    std::unordered_map<std::string, Entry> claimers_;
    std::unordered_map<std::string, std::string> folderKeys_; // "device:inode": its key
    std::unordered_set<std::string> missingFolders_;          // keys given to missing folders
};
