// The lines of the human report.
#include "report_text.h"

#include "name_quoting.h"
#include "report_words.h"

#include <stdio.h>

// Builds the report's text as strings and prints nothing itself. ProblemLines gathers what went
// wrong with one replay: its own message, then a name clash, then each deck file that failed to be
// written. With none of these it returns an empty string. SummaryLine turns the counts of the run
// into a single line.
static const char PROGRAM_PREFIX[] = "pelmora: ";

static void AppendLine(std::string* lines, const std::string& path, const std::string& text) {
    *lines += PROGRAM_PREFIX;
    *lines += QuotedName(path);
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
        AppendLine(&lines, job.path, ClashMessage(job));
    }
    for (uint32_t i = 0; i < job.deckCount; i++) {
        // Decks that were kept, clashed or were not written get no line of their own here.
        if (job.decks[i].state == DECK_WRITE_FAILED) {
            AppendLine(&lines, job.decks[i].path, DeckMessage(job.decks[i]));
        }
    }
    return lines;
}

std::string SummaryLine(const RunCounts& counts, double seconds, bool dryRun, bool stopped) {
    char time[32];
    snprintf(time, sizeof time, "%.2f s", seconds);
    std::string line = PROGRAM_PREFIX;
    if (stopped) {
        line += "stopped; ";
    }
    // The counts stand between the optional parts: a stopped dry run has "stopped; " before them
    // and " (dry run)" after the time.
    line += std::to_string(counts.converted) + " converted, " +
            std::to_string(counts.deckFilesWritten) + " deck files written, " +
            std::to_string(counts.damaged) + " damaged, " + std::to_string(counts.skipped) +
            " skipped, " + std::to_string(counts.failed) + " failed, in " + time;
    if (dryRun) {
        line += " (dry run)";
    }
    // With a count of 0 the whole clause is left out.
    if (counts.deadTempFilesRemoved) {
        line += "; removed " + std::to_string(counts.deadTempFilesRemoved) +
                " temporary files that ended runs left";
    }
    return line + "\n";
}
