// The messages of replays and deck files, in the command's words.
#include "report_words.h"

#include "file_read_posix.h"
#include "name_quoting.h"

#include <string.h>

// Chooses the words for what happened to a replay or a deck file. ReplayMessage branches on the
// final outcome and hands the too-large and clash cases to helpers, while DeckMessage looks at one
// deck's state. The numbers and paths come from the job as it stands, so its fields must be filled
// in before a call. An empty string means there is nothing to say at that level.
static std::string FileErrorText(int error) {
    return error == NOT_REGULAR_FILE ? "not a regular file" : strerror(error);
}

// "K of M decks written", or "read" in a dry run, where nothing is written.
static std::string DecksDone(const ReplayJob& job, bool dryRun) {
    uint32_t done = dryRun ? job.deckCount : WrittenDeckCount(job);
    return std::to_string(done) + " of " + std::to_string(job.declaredDecks) + " decks " +
           (dryRun ? "read" : "written");
}

// A limit as it was given: whole GiB, MiB or KiB where it is one, else bytes.
static std::string SizeText(uint64_t size) {
    static const char* const UNITS[] = {"GiB", "MiB", "KiB"};
    for (unsigned i = 0; i < 3; i++) {
        unsigned shift = 10 * (3 - i);
        // The largest unit that divides the size evenly wins: 1536 MiB is not a whole number of
        // GiB, so it stays "1536 MiB". Zero would divide evenly too, and the test on size sends it
        // on to "0 bytes".
        if (size && size % (uint64_t(1) << shift) == 0) {
            return std::to_string(size >> shift) + " " + UNITS[i];
        }
    }
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

std::string ClashMessage(const ReplayJob& job) {
    return "name clash: " + QuotedName(job.decks[0].path) + " is also the deck file of " +
           QuotedName(job.clashHolder);
}

static std::string TooLargeMessage(const ReplayJob& job) {
    // Three reasons share job.limit, so it must hold the limit that belongs to the reason set:
    // memory budget, body size or deck text.
    switch (job.tooLarge) {
    case TOO_LARGE_OVER_BUDGET:
        return "too large: it may need " + std::to_string(job.memoryNeed) +
               " bytes of memory, over the budget of " + SizeText(job.limit) + " (--memory)";
    case TOO_LARGE_OVER_LIMIT:
        return "too large: a body of " + std::to_string(job.declaredBodyBytes) +
               " bytes is over the limit of " + SizeText(job.limit) + " (--max-body-size)";
    case TOO_LARGE_OVER_DECK_LIMIT:
        return "too large: the text of its decks is over the limit of " + SizeText(job.limit) +
               " (--max-deck-size)";
    case TOO_LARGE_NO_DECODER_MEMORY:
        return "too large: memory ran out unpacking a body of " +
               std::to_string(job.declaredBodyBytes) + " bytes";
    case TOO_LARGE_NO_FILE_MEMORY:
        if (job.memoryNeed == 0) {
            return "too large: memory ran out before it could be read";
        }
        return "too large: no memory for a file of " + std::to_string(job.fileSize) + " bytes";
    case TOO_LARGE_NO_REPORT_MEMORY:
        return "too large: no memory to keep its codes for the JSON report";
    // TOO_LARGE_NO_BODY_MEMORY, set when a body's buffer cannot be had, has no case of its own and
    // lands here.
    default:
        return "too large: no memory for a body of " + std::to_string(job.declaredBodyBytes) +
               " bytes";
    }
}

std::string ReplayMessage(const ReplayJob& job, ReplayOutcome outcome, bool dryRun) {
    switch (outcome) {
    case REPLAY_UNREADABLE:
        return "cannot be read: " + FileErrorText(job.readError);
    case REPLAY_NOT_A_REPLAY:
        return "not a replay";
    case REPLAY_DAMAGED:
        return "damaged: the body could not be unpacked past byte " +
               std::to_string(job.unpackedBodyBytes) + " of " +
               std::to_string(job.declaredBodyBytes) + "; " + DecksDone(job, dryRun);
    case REPLAY_SHORT_BODY:
        // ReadDeckRecords declares 0 decks when the options word lies outside the body. With the
        // 80-byte lead that word takes bytes 92 to 95, so a body under 96 bytes ends up here.
        if (job.declaredDecks == 0) {
            return "the body of " + std::to_string(job.unpackedBodyBytes) +
                   " bytes ends before its deck count; no deck read";
        }
        return "the body ends before its decks; " + DecksDone(job, dryRun);
    case REPLAY_TOO_LARGE:
        return TooLargeMessage(job);
    case REPLAY_NAME_CLASH:
        return ClashMessage(job);
    case REPLAY_WRITE_FAILED:
        // Without leavesOutput the replay adds no message of its own; DeckMessage words the
        // failure of a single deck file.
        if (job.leavesOutput) {
            return "cannot be written under the output folder: its path goes up a folder ('..')";
        }
        return "";
    default:
        // A damaged replay that also clashed reports the clash on a line of its own.
        return "";
    }
}

std::string DeckMessage(const DeckResult& deck) {
    return deck.state == DECK_WRITE_FAILED ? "cannot be written: " + FileErrorText(deck.error) : "";
}
