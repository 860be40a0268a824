// One replay through the core: its load buffer, its report and its deck texts.
#include "convert_job.h"

#include "deck_file_name.h"
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "load_replay.h"
#include "replay_report.h"
#include "task_memory.h"

#include <errno.h>
#include <string.h>

static std::vector<uint32_t> CodesOf(const uint8_t* codes, uint32_t count) {
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; i++) {
        words[i] = LoadWord32(codes + 4 * size_t(i));
    }
    return words;
}

void WriteDeck(DeckResult* deck, const char* text, const ConvertSettings& settings,
               TempSlot* slot) {
    switch (WriteDeckFile(deck->path, text, strlen(text), settings.keepExisting, settings.umask,
                          slot, &deck->error)) {
    case WRITE_DONE:
        deck->state = DECK_WRITTEN;
        break;
    case WRITE_KEPT:
        deck->state = DECK_KEPT;
        break;
    case WRITE_FAILED:
        deck->state = DECK_WRITE_FAILED;
        break;
    }
}

static void TakeDecks(ReplayJob* job, const ReplayReport& report, const ConvertSettings& settings,
                      TempSlot* slot) {
    for (uint32_t i = 0; i < report.deckCount; i++) {
        const DeckRecord& record = report.decks[i];
        DeckResult& deck = job->decks[i];
        deck.path = job->deckBase;
        deck.path.resize(job->deckBase.size() + DECK_SUFFIX_LENGTH);
        WriteDeckSuffix(&deck.path[job->deckBase.size()], i + 1);
        if (settings.keepCodes) {
            deck.mainCodes = CodesOf(record.mainCodes, record.mainCount);
            deck.extraCodes = CodesOf(record.extraCodes, record.extraCount);
        }
        if (settings.dryRun) {
            deck.state =
                settings.keepExisting && PathExists(deck.path) ? DECK_KEPT : DECK_NOT_WRITTEN;
            continue;
        }
        char* text = BuildDeckText(&record);
        if (!text) {
            deck.state = DECK_WRITE_FAILED;
            deck.error = ENOMEM;
        } else if (job->firstClaim) {
            WriteDeck(&deck, text, settings, slot);
            TaskFree(text);
        } else {
            deck.text = text;
        }
    }
}

void ConvertJob(ReplayJob* job, const ConvertSettings& settings, TempSlot* slot) {
    if (job->pathError) {
        job->readError = job->pathError;
        job->outcome = REPLAY_UNREADABLE;
        return;
    }
    LoadedReplay loaded;
    LoadResult load = LoadReplayFile(job->path.c_str(), &loaded);
    job->fileSize = loaded.fileSize;
    if (load != LOAD_DONE) {
        job->readError = loaded.error;
        job->outcome = load == LOAD_TOO_LARGE ? REPLAY_TOO_LARGE : REPLAY_UNREADABLE;
        return;
    }
    job->fileRead = true;
    ReplayReport report;
    uint8_t* body = ReadReplay(loaded.buffer, loaded.length, NO_BODY_LIMIT, &report);
    FreeLoadBuffer(loaded.buffer);
    job->outcome = report.outcome;
    job->declaredBodySize = report.declaredBodySize;
    job->producedBodySize = report.producedBodySize;
    job->declaredDeckCount = report.declaredDeckCount;
    job->deckCount = report.deckCount;
    if (job->inFolder && job->outcome == REPLAY_NOT_A_REPLAY) {
        job->outcome = REPLAY_SKIPPED;
    }
    if (body) {
        TakeDecks(job, report, settings, slot);
        TaskFree(body);
    }
}
