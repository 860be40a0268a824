// One batch of deck files: synced, then placed.
#include "deck_commit.h"

#include "file_sync.h"

#include <fcntl.h>
#include <unistd.h>

DeckCommit::DeckCommit(TempFiles* files, bool keepExisting)
    : files_(files), keepExisting_(keepExisting) {}

DeckCommit::~DeckCommit() {
    for (auto& placed : placedOn_) {
        close(placed.second);
    }
}

// The list points into the job, which must stay alive, with its decks unmoved, until Place or Drop
// has run. A deck without an open staged file is passed over.
void DeckCommit::Add(ReplayJob* job) {
    for (uint32_t i = 0; i < job->deckCount; i++) {
        if (job->decks[i].staged.fd >= 0) {
            decks_.push_back(&job->decks[i]);
        }
    }
}

void DeckCommit::Place() {
    // Few file systems in a batch: a list is enough.
    std::vector<std::pair<dev_t, int>> synced; // each device and its sync's errno
    for (DeckResult* deck : decks_) {
        StagedFile& file = deck->staged;
        // -1 stands for a device not synced yet, as 0 is success and an errno is positive. Ten
        // files on two devices make two syncs, and a failed one fails every deck of its device in
        // the batch.
        int error = -1;
        for (auto& done : synced) {
            if (done.first == file.device) {
                error = done.second;
            }
        }
        if (error < 0) {
            error = SyncFileSystem(file.fd);
            synced.emplace_back(file.device, error);
        }
        if (error != 0) {
            DropStagedFile(&file, files_);
            deck->state = DECK_WRITE_FAILED;
            deck->error = error;
            continue;
        }
        bool known = false;
        for (auto& placed : placedOn_) {
            known = known || placed.first == file.device;
        }
        if (!known) {
            // PlaceDeckFile closes the staged file's folder, so a duplicate is taken first; it
            // stays open across batches for SyncFolders, until the destructor closes it.
            int folder = fcntl(file.folder, F_DUPFD_CLOEXEC, 0);
            if (folder >= 0) {
                placedOn_.emplace_back(file.device, folder);
            }
        }
        deck->state = DeckStateOf(PlaceDeckFile(&file, keepExisting_, files_, &deck->error));
    }
    decks_.clear();
}

void DeckCommit::Drop() {
    for (DeckResult* deck : decks_) {
        DropStagedFile(&deck->staged, files_);
    }
    decks_.clear();
}

int DeckCommit::SyncFolders() {
    int failed = 0;
    for (auto& placed : placedOn_) {
        int error = SyncFileSystem(placed.second);
        // A failure does not keep the remaining file systems from being synced.
        failed = failed ? failed : error;
    }
    return failed;
}
