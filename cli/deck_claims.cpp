// The claimed deck file names of a run.
#include "deck_claims.h"

DeckClaims::DeckClaims(std::string workingFolder) : workingFolder_(std::move(workingFolder)) {}

// Absolute, without empty or "." components. ".." stays: through a link it need not
// name the parent.
std::string DeckClaims::KeyOf(const std::string& base) const {
    std::string joined = !base.empty() && base[0] == '/' ? base : workingFolder_ + "/" + base;
    std::string key;
    key.reserve(joined.size());
    size_t start = 0;
    while (start < joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        size_t length = end - start;
        if (length && !(length == 1 && joined[start] == '.')) {
            key += '/';
            key.append(joined, start, length);
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

bool DeckClaims::Reserve(const std::string& key) {
    std::lock_guard<std::mutex> hold(lock_);
    return claimers_.emplace(key, std::string()).second;
}

bool DeckClaims::Claim(const std::string& key, const std::string& replay, std::string* holder) {
    std::lock_guard<std::mutex> hold(lock_);
    std::string& claimer = claimers_[key];
    if (!claimer.empty()) {
        *holder = claimer;
        return false;
    }
    claimer = replay;
    return true;
}
