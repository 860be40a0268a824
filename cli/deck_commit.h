// The deck files of the replays the ordered stage has taken, placed together: the data of the
// whole batch is synced with one call for each file system it is on, and only then is each file
// renamed over (or linked to) its name. Before a clean exit, the file systems the names were
// placed on are synced once more, for the folders.
#pragma once

#include "deck_writer.h"
#include "replay_job.h"

#include <sys/types.h>

#include <string>
#include <vector>

class DeckCommit {
  public:
    DeckCommit(TempFiles* files, bool keepExisting);
    ~DeckCommit();
    // Adds the staged deck files of `job`.
    void Add(ReplayJob* job);
    // How many deck files wait to be placed.
    size_t Count() const {
        return decks_.size();
    }
    // Syncs and places every deck file added, setting their states.
    void Place();
    // Removes every deck file added, for a run that stops.
    void Drop();
    // Syncs the folders of the names placed; 0, or the errno of the first that failed.
    int SyncFolders();

  private:
    TempFiles* files_;
    bool keepExisting_;
    std::vector<DeckResult*> decks_;
    // One open folder on each file system a name was placed on.
    std::vector<std::pair<dev_t, int>> placedOn_;
};
