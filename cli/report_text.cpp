// The words of the report.
#include "report_text.h"

#include "file_read_posix.h"

#include <stdio.h>
#include <string.h>

static const char PROGRAM_PREFIX[] = "pelmora: ";

static std::string FileErrorText(int error) {
    return error == NOT_REGULAR_FILE ? "not a regular file" : strerror(error);
}

static uint32_t WrittenDecks(const ReplayJob& job) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < job.deckCount; i++) {
        written += job.decks[i].state == DECK_WRITTEN;
    }
    return written;
}

// "K of M decks written", or "read" in a dry run, where nothing is written.
static std::string DecksDone(const ReplayJob& job, bool dryRun) {
    uint32_t done = dryRun ? job.deckCount : WrittenDecks(job);
    return std::to_string(done) + " of " + std::to_string(job.declaredDeckCount) + " decks " +
           (dryRun ? "read" : "written");
}

static std::string ClashText(const ReplayJob& job) {
    return "name clash: " + job.decks[0].path + " is also the deck file of " + job.clashHolder;
}

std::string ReplayMessage(const ReplayJob& job, ReplayOutcome outcome, bool dryRun) {
    switch (outcome) {
    case REPLAY_UNREADABLE:
        return "cannot be read: " + FileErrorText(job.readError);
    case REPLAY_NOT_A_REPLAY:
        return "not a replay";
    case REPLAY_DAMAGED:
        return "damaged: the body could not be unpacked past byte " +
               std::to_string(job.producedBodySize) + " of " +
               std::to_string(job.declaredBodySize) + "; " + DecksDone(job, dryRun);
    case REPLAY_SHORT_BODY:
        if (job.declaredDeckCount == 0) {
            return "the body of " + std::to_string(job.producedBodySize) +
                   " bytes ends before its deck count; no deck read";
        }
        return "the body ends before its decks; " + DecksDone(job, dryRun);
    case REPLAY_TOO_LARGE:
        if (!job.fileRead) {
            return "too large: no memory for a file of " + std::to_string(job.fileSize) + " bytes";
        }
        return "too large: no memory for a body of " + std::to_string(job.declaredBodySize) +
               " bytes";
    case REPLAY_NAME_CLASH:
        return ClashText(job);
    default:
        // A damaged replay that also clashed reports the clash on a line of its own.
        return "";
    }
}

std::string DeckMessage(const DeckResult& deck) {
    return deck.state == DECK_WRITE_FAILED ? "cannot be written: " + FileErrorText(deck.error) : "";
}

static void AppendLine(std::string* lines, const std::string& path, const std::string& text) {
    *lines += PROGRAM_PREFIX;
    *lines += path;
    *lines += ": ";
    *lines += text;
    *lines += '\n';
}

std::string ProblemLines(const ReplayJob& job, ReplayOutcome outcome, bool dryRun) {
    std::string lines;
    std::string message = ReplayMessage(job, outcome, dryRun);
    if (!message.empty()) {
        AppendLine(&lines, job.path, message);
    }
    // A replay damaged or cut short keeps its own outcome; its clash is told apart.
    if (outcome != REPLAY_NAME_CLASH && !job.clashHolder.empty()) {
        AppendLine(&lines, job.path, ClashText(job));
    }
    for (uint32_t i = 0; i < job.deckCount; i++) {
        if (job.decks[i].state == DECK_WRITE_FAILED) {
            AppendLine(&lines, job.decks[i].path, DeckMessage(job.decks[i]));
        }
    }
    return lines;
}

void CountReplay(const ReplayJob& job, ReplayOutcome outcome, RunCounts* counts) {
    counts->deckFilesWritten += WrittenDecks(job);
    switch (outcome) {
    case REPLAY_CONVERTED:
        counts->converted++;
        break;
    case REPLAY_DAMAGED:
    case REPLAY_SHORT_BODY:
        counts->damaged++;
        break;
    case REPLAY_SKIPPED:
    case REPLAY_KEPT:
        counts->skipped++;
        break;
    default:
        counts->failed++;
        break;
    }
}

bool IsFailure(ReplayOutcome outcome) {
    return outcome != REPLAY_CONVERTED && outcome != REPLAY_KEPT && outcome != REPLAY_SKIPPED;
}

std::string SummaryLine(const RunCounts& counts, double seconds, bool dryRun, bool stopped) {
    char time[32];
    snprintf(time, sizeof time, "%.2f s", seconds);
    std::string line = PROGRAM_PREFIX;
    if (stopped) {
        line += "stopped; ";
    }
    line += std::to_string(counts.converted) + " converted, " +
            std::to_string(counts.deckFilesWritten) + " deck files written, " +
            std::to_string(counts.damaged) + " damaged, " + std::to_string(counts.skipped) +
            " skipped, " + std::to_string(counts.failed) + " failed, in " + time;
    if (dryRun) {
        line += " (dry run)";
    }
    return line + "\n";
}
