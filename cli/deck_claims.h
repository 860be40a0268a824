// Which replay of the run owns each deck file name. Deck files are named by a base (the
// replay's path, or its place under the output folder) and "N.ydk", so two replays can
// only name the same deck file when their bases are the same: one entry a base.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

class DeckClaims {
  public:
    // `workingFolder` makes relative bases absolute, so that "a" and "./a" are one base.
    explicit DeckClaims(std::string workingFolder);
    // The key of `base`.
    std::string KeyOf(const std::string& base) const;
    // Notes `key` in the given order; true when no replay before had it.
    bool Reserve(const std::string& key);
    // Claims `key` for `replay`, in the given order, once it is known to have deck files;
    // false, with the holder in `*holder`, when an earlier replay claimed it.
    bool Claim(const std::string& key, const std::string& replay, std::string* holder);

  private:
    std::string workingFolder_;
    std::mutex lock_;
    std::unordered_map<std::string, std::string> claimers_; // key: the claimer, or empty
};
