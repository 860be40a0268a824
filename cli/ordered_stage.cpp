// The ordered stage of a run: held decks, final outcomes, the reports and standard output.
#include "ordered_stage.h"

#include "replay_memory.h"
#include "report_json.h"
#include "report_text.h"
#include "task_memory.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const int EXIT_CLOSED_OUTPUT = 128 + 13; // as for SIGPIPE

// Stages the deck texts that ConvertJob held back, and releases them.
static void WriteHeldDecks(ReplayJob* job, const ConvertSettings& settings, TempFiles* files) {
    for (uint32_t i = 0; i < job->deckCount; i++) {
        DeckResult& deck = job->decks[i];
        if (deck.text) {
            WriteDeck(&deck, deck.text, settings, files);
            TaskFree(deck.text);
            deck.text = nullptr;
        }
    }
}

// Releases held deck texts without writing them: their names were claimed before.
static void DropHeldDecks(ReplayJob* job) {
    for (uint32_t i = 0; i < job->deckCount; i++) {
        DeckResult& deck = job->decks[i];
        if (deck.text) {
            TaskFree(deck.text);
            deck.text = nullptr;
        }
        deck.state = DECK_NAME_CLASH;
    }
}

// The outcome of a replay once its deck files are written: the core's, unless it
// converted and a deck file failed, clashed, or every one was kept.
static ReplayOutcome FinalOutcome(const ReplayJob& job) {
    if (job.outcome != REPLAY_CONVERTED) {
        return job.outcome;
    }
    bool allKept = job.deckCount > 0;
    for (uint32_t i = 0; i < job.deckCount; i++) {
        if (job.decks[i].state == DECK_WRITE_FAILED) {
            return REPLAY_WRITE_FAILED;
        }
        if (job.decks[i].state == DECK_NAME_CLASH) {
            return REPLAY_NAME_CLASH;
        }
        allKept = allKept && job.decks[i].state == DECK_KEPT;
    }
    return allKept ? REPLAY_KEPT : REPLAY_CONVERTED;
}

OrderedStage::OrderedStage(const Options& options, const ConvertSettings& settings,
                           DeckClaims* claims, TempFiles* files, RunStop* stop)
    : options_(options), settings_(settings), claims_(claims), files_(files), stop_(stop),
      commit_(files, settings.keepExisting), progress_(!options.quiet && isatty(STDERR_FILENO)),
      stdoutIsTerminal_(isatty(STDOUT_FILENO)), output_(STDOUT_FILENO) {}

// A reader that has gone ends the run quietly; any other failure is said once.
void OrderedStage::OutputFailed(int error) {
    outputClosed_ = true;
    readerGone_ = error == EPIPE;
    if (error != EPIPE) {
        progress_.Clear();
        fprintf(stderr, "pelmora: standard output: cannot be written: %s\n", strerror(error));
    }
    stop_->Request(error == EPIPE ? EXIT_CLOSED_OUTPUT : 1);
}

void OrderedStage::WriteOutput(const std::string& text) {
    if (outputClosed_) {
        return;
    }
    if (stdoutIsTerminal_) {
        progress_.Clear();
    }
    if (int error = output_.Write(text)) {
        OutputFailed(error);
    }
}

// A reader of the JSON lines gets each as soon as those before it are done.
void OrderedStage::FlushOutput() {
    if (outputClosed_ || !options_.json) {
        return;
    }
    if (int error = output_.Flush()) {
        OutputFailed(error);
    }
}

void OrderedStage::Take(ReplayJob* job) {
    if (job->abandoned) {
        return;
    }
    if (job->deckCount) {
        std::string holder;
        if (claims_->Claim(job->claimKey, job->path, &holder)) {
            WriteHeldDecks(job, settings_, files_);
        } else {
            job->clashHolder = std::move(holder);
            DropHeldDecks(job);
        }
    } else {
        claims_->Drop(job->claimKey);
    }
    commit_.Add(job);
}

void OrderedStage::Place() {
    commit_.Place();
}

void OrderedStage::Drop() {
    commit_.Drop();
}

void OrderedStage::Report(ReplayJob* job) {
    if (job->abandoned) {
        return;
    }
    ReplayOutcome outcome = FinalOutcome(*job);
    CountReplay(*job, outcome, &counts_);
    reported_++;
    std::string lines = ProblemLines(*job, outcome, options_.dryRun);
    if (!lines.empty()) {
        progress_.Clear();
        fwrite(lines.data(), 1, lines.size(), stderr);
    }
    if (options_.json) {
        // Its own room, reserved whole within the job's share of the memory budget and freed
        // with the job, so that the line of one large replay is not kept for the run.
        std::string line;
        line.reserve(JsonLineRoom(*job));
        AppendJsonLine(*job, outcome, options_.dryRun, &line);
        WriteOutput(line);
    }
}

void OrderedStage::Idle(uint64_t total, bool totalKnown, bool typing) {
    FlushOutput();
    ShowProgress(total, totalKnown, typing);
}

void OrderedStage::ShowProgress(uint64_t total, bool totalKnown, bool typing) {
    if (typing) {
        // The terminal echoes what is typed after the cursor, on the bar's line.
        progress_.Clear();
        return;
    }
    progress_.Update(reported_, total, totalKnown);
}

int OrderedStage::Finish(double seconds) {
    FlushOutput();
    progress_.Clear();
    // Only a run whose names are on the disk ends well.
    int syncError = commit_.SyncFolders();
    if (syncError) {
        fprintf(stderr, "pelmora: the deck files' folders cannot be synced: %s\n",
                strerror(syncError));
    }
    {
        std::lock_guard<std::mutex> hold(files_->lock);
        counts_.deadTempFilesRemoved = files_->deadRemoved;
    }
    // A reader that has gone, as `| head`, ends the run as SIGPIPE would: without a word.
    if (!options_.quiet && !readerGone_) {
        fputs(SummaryLine(counts_, seconds, options_.dryRun, stop_->Requested()).c_str(), stderr);
    }
    int status = RunExitStatus(counts_, stop_->Status());
    return status == 0 && syncError ? 1 : status;
}
