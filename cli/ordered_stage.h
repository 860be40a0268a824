// The ordered stage: takes each replay in the given order once its worker is done, decides
// the claim on its deck file names and stages the decks it held back; then, a batch at a time,
// places the deck files, gives each replay its final outcome, counts it and prints its report.
// It alone writes standard output.
#pragma once

#include "convert_job.h"
#include "deck_claims.h"
#include "deck_commit.h"
#include "line_output.h"
#include "options.h"
#include "progress_bar.h"
#include "replay_job.h"
#include "run_counts.h"
#include "run_stop.h"

#include <stdint.h>

#include <string>

class OrderedStage {
  public:
    // Stages held decks in `files`; a failing standard output asks `stop` for a stop.
    OrderedStage(const Options& options, const ConvertSettings& settings, DeckClaims* claims,
                 TempFiles* files, RunStop* stop);
    // Takes `job`, the next in the given order, into the batch.
    void Take(ReplayJob* job);
    // How many deck files of the batch wait to be placed.
    size_t Waiting() const {
        return commit_.Count();
    }
    // Places the batch's deck files; then Report each job of the batch, in order.
    void Place();
    // Drops the batch instead, for a run that stops: its replays are not reported.
    void Drop();
    void Report(ReplayJob* job);
    // Redraws the bar, at most ten times a second, with the `total` of replays once
    // `totalKnown`; no bar while paths are being typed at a terminal.
    void ShowProgress(uint64_t total, bool totalKnown, bool typing);
    // Called whenever nothing more is ready: hands the JSON lines on, and redraws the bar.
    void Idle(uint64_t total, bool totalKnown, bool typing);
    bool ProgressShown() const {
        return progress_.Shown();
    }
    // After the last replay: the summary, unless quiet. Gives the exit status.
    int Finish(double seconds);

  private:
    void WriteOutput(const std::string& text);
    void FlushOutput();
    void OutputFailed(int error);

    const Options& options_;
    const ConvertSettings& settings_;
    DeckClaims* claims_;
    TempFiles* files_;
    RunStop* stop_;
    DeckCommit commit_;
    ProgressBar progress_;
    bool stdoutIsTerminal_;
    LineOutput output_;
    RunCounts counts_;
    uint64_t reported_ = 0;
    bool outputClosed_ = false;
    bool readerGone_ = false; // standard output is a pipe with no reader
};
