// One replay through the core: its load buffer, its report and its deck texts.
#include "convert_job.h"

#include "deck_file_name.h"
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "load_replay.h"
#include "replay_memory.h"
#include "replay_report.h"
#include "task_memory.h"

#include <errno.h>
#include <string.h>

#include <new>

// False when the memory for the words cannot be had.
static bool CopyCodes(const uint8_t* codes, uint32_t count, std::vector<uint32_t>* words) {
    try {
        words->resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each code is four bytes, so code 3 starts at byte 12; the index is widened first, so the
    // product is not worked out in 32 bits where size_t is wider.
    for (uint32_t i = 0; i < count; i++) {
        (*words)[i] = LoadWord32(codes + 4 * size_t(i));
    }
    return true;
}

// `text` must end in a NUL, since its length is measured here, and it stays the caller's to free.
// An open staged file is left in the deck for DeckCommit to place or drop.
void WriteDeck(DeckResult* deck, const char* text, const ConvertSettings& settings,
               TempFiles* files) {
    deck->state = DeckStateOf(StageDeckFile(deck->path, text, strlen(text), settings.keepExisting,
                                            settings.umask, files, &deck->staged, &deck->error));
}

// The staged files hold two descriptors each until the ordered stage places them.
static bool WorkersMayStage(TempFiles* files) {
    std::lock_guard<std::mutex> hold(files->lock);
    return files->staged.size() < files->workerRoom;
}

// The codes of every deck, for the JSON report; false, with none kept, when the memory for
// them cannot be had.
static bool KeepCodes(ReplayJob* job, const ReplayReport& report) {
    for (uint32_t i = 0; i < report.deckCount; i++) {
        const DeckRecord& record = report.decks[i];
        DeckResult& deck = job->decks[i];
        if (!CopyCodes(record.mainCodes, record.mainCount, &deck.mainCodes) ||
            !CopyCodes(record.extraCodes, record.extraCount, &deck.extraCodes)) {
            // Deck i is emptied too, since its main codes may have been copied before its extra
            // codes failed: a failure at deck 2 empties 0, 1 and 2. Swapping with a new vector
            // gives the memory back, which clear() need not do.
            for (uint32_t j = 0; j <= i; j++) {
                std::vector<uint32_t>().swap(job->decks[j].mainCodes);
                std::vector<uint32_t>().swap(job->decks[j].extraCodes);
            }
            return false;
        }
    }
    return true;
}

static void TakeDecks(ReplayJob* job, const ReplayReport& report, const ConvertSettings& settings,
                      TempFiles* files) {
    // This comes before any deck is staged, so running out of memory here leaves no file behind,
    // and the count of 0 goes with decks that were not filled in.
    if (settings.keepCodes && !KeepCodes(job, report)) {
        job->outcome = REPLAY_TOO_LARGE;
        job->tooLarge = TOO_LARGE_NO_REPORT_MEMORY;
        job->deckCount = 0;
        return;
    }
    // Settled once, so a replay does not switch between staging and holding texts halfway through
    // its decks.
    bool stage = job->firstClaim && WorkersMayStage(files);
    for (uint32_t i = 0; i < report.deckCount; i++) {
        const DeckRecord& record = report.decks[i];
        DeckResult& deck = job->decks[i];
        deck.path = job->deckBase;
        deck.path.resize(job->deckBase.size() + DECK_SUFFIX_LENGTH);
        WriteDeckSuffix(&deck.path[job->deckBase.size()], i + 1);
        if (settings.dryRun) {
            deck.state =
                settings.keepExisting && IsKeptFile(deck.path) ? DECK_KEPT : DECK_NOT_WRITTEN;
            continue;
        }
        // A missing text fails only this deck; the loop goes on with the rest. A staged text is
        // freed at once, while a held one passes to the deck.
        char* text = BuildDeckText(&record);
        if (!text) {
            deck.state = DECK_WRITE_FAILED;
            deck.error = ENOMEM;
        } else if (stage) {
            WriteDeck(&deck, text, settings, files);
            TaskFree(text);
        } else {
            deck.text = text;
        }
    }
}

// Opens the replay and reserves its worst case; false when the job ends there.
static bool OpenWithin(ReplayJob* job, const ConvertSettings& settings, MemoryBudget* budget,
                       const std::function<void()>& beforeWait, OpenReplay* opened) {
    // A path that was not met in a walk may be a link whatever followLinks says.
    if (OpenReplayFile(job->path, !job->inFolder || settings.followLinks, opened) != LOAD_DONE) {
        job->readError = opened->error;
        job->outcome = REPLAY_UNREADABLE;
        return false;
    }
    job->fileSize = opened->fileSize;
    job->memoryNeed = ReplayMemoryNeed(opened->fileSize, &opened->header, settings.maxBodySize,
                                       settings.keepCodes);
    // The core counts a replay's bytes in 32 bits: a larger file is too large, not cut.
    if (opened->fileSize > UINT32_MAX || job->memoryNeed > budget->Total()) {
        CloseReplayFile(opened);
        job->outcome = REPLAY_TOO_LARGE;
        job->tooLarge = TOO_LARGE_NO_FILE_MEMORY;
        // A file past 32 bits is refused whatever the budget, so no limit is given; otherwise the
        // need alone was over the total, and no wait could have met it.
        if (opened->fileSize <= UINT32_MAX) {
            job->tooLarge = TOO_LARGE_OVER_BUDGET;
            job->limit = budget->Total();
        }
        return false;
    }
    if (!budget->Reserve(job->memoryNeed, job->number, beforeWait)) {
        CloseReplayFile(opened);
        job->abandoned = true;
        return false;
    }
    job->memoryHeld = job->memoryNeed;
    return true;
}

void ConvertJob(ReplayJob* job, const ConvertSettings& settings, TempFiles* files,
                MemoryBudget* budget, const std::function<void()>& beforeWait) {
    if (job->pathError) {
        job->readError = job->pathError;
        job->outcome = REPLAY_UNREADABLE;
        return;
    }
    if (job->link) {
        job->outcome = REPLAY_SKIPPED;
        return;
    }
    if (job->leavesOutput) {
        job->outcome = REPLAY_WRITE_FAILED;
        return;
    }
    OpenReplay opened;
    if (!OpenWithin(job, settings, budget, beforeWait, &opened)) {
        return;
    }
    // Kept apart because memoryHeld is overwritten below, while Keep needs the first amount as
    // well as the new one.
    uint64_t reserved = job->memoryHeld;
    LoadedReplay loaded;
    LoadResult load = LoadOpenReplay(&opened, &loaded);
    if (load != LOAD_DONE) {
        job->readError = loaded.error;
        job->outcome = load == LOAD_TOO_LARGE ? REPLAY_TOO_LARGE : REPLAY_UNREADABLE;
        job->tooLarge = TOO_LARGE_NO_FILE_MEMORY;
        job->memoryHeld = 0;
        budget->Keep(reserved, 0);
        return;
    }
    job->fileRead = true;
    ReplayReport report;
    uint8_t* body = ReadReplay(loaded.buffer, loaded.length, settings.maxBodySize, &report);
    // The file's bytes are finished with once the body is unpacked, and go before the deck texts
    // are built, so the two need not be in memory together.
    FreeLoadBuffer(loaded.buffer);
    LimitDeckTexts(&report, settings.maxDeckSize);
    // The fields are copied only after LimitDeckTexts, which is given the report to change.
    job->outcome = report.outcome;
    job->declaredBodyBytes = report.declaredBodyBytes;
    job->unpackedBodyBytes = report.unpackedBodyBytes;
    job->declaredDecks = report.declaredDecks;
    job->deckCount = report.deckCount;
    job->tooLarge = report.tooLarge;
    // A file met in a walk need not be a replay, so it counts as skipped; one named directly keeps
    // the outcome.
    if (job->inFolder && job->outcome == REPLAY_NOT_A_REPLAY) {
        job->outcome = REPLAY_SKIPPED;
    }
    if (report.tooLarge == TOO_LARGE_OVER_LIMIT) {
        job->limit = settings.maxBodySize;
    }
    if (report.tooLarge == TOO_LARGE_OVER_DECK_LIMIT) {
        job->limit = settings.maxDeckSize;
    }
    if (body) {
        TakeDecks(job, report, settings, files);
        TaskFree(body);
    }
    // Measured last, once the decks are taken and the body is freed, so that the budget stays
    // charged only with what the job still holds.
    job->memoryHeld = ReplayMemoryHeld(*job, settings.keepCodes);
    budget->Keep(reserved, job->memoryHeld);
}
