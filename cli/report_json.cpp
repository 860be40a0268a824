// Writing the JSON objects by hand: the fields in their order, numbers in decimal.
#include "report_json.h"

#include "json_text.h"
#include "report_words.h"

#include <stdint.h>
#include <stdio.h>

// A deck file's state as the JSON report words it.
static const char* DeckStateWord(DeckState state) {
    // A state without a case here would also come out as "not-written".
    switch (state) {
    case DECK_WRITTEN:
        return "written";
    case DECK_KEPT:
        return "kept";
    case DECK_NAME_CLASH:
        return "name-clash";
    case DECK_WRITE_FAILED:
        return "write-failed";
    case DECK_NOT_WRITTEN:
        break;
    }
    return "not-written";
}

// An empty message means there is nothing to tell, and it becomes null rather than an empty
// string.
static void AppendJsonMessage(const std::string& message, std::string* out) {
    if (message.empty()) {
        *out += "null";
    } else {
        AppendJsonString(message, out);
    }
}

static void AppendNumber(uint64_t number, std::string* out) {
    // The largest 64-bit number has 20 digits, so the text and its NUL always fit and `length` is
    // the count really stored.
    char digits[24];
    int length = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    out->append(digits, size_t(length));
}

static void AppendCodes(const std::vector<uint32_t>& codes, std::string* out) {
    *out += '[';
    // The comma goes before each code but the first, since JSON allows none at the end: 7 and 9
    // give [7,9], and no codes give [].
    for (size_t i = 0; i < codes.size(); i++) {
        if (i) {
            *out += ',';
        }
        AppendNumber(codes[i], out);
    }
    *out += ']';
}

// Starts with a comma, so it serves only fields after the first of an object; "path" and "number"
// open theirs by hand. `name` is not escaped and must need no escaping.
static void AppendField(const char* name, std::string* out) {
    *out += ",\"";
    *out += name;
    *out += "\":";
}

// An unknown count is null, so a reader can tell it from a real 0.
static void AppendCount(const char* name, bool known, uint64_t number, std::string* out) {
    AppendField(name, out);
    if (known) {
        AppendNumber(number, out);
    } else {
        *out += "null";
    }
}

// The outcome comes from the parameter, not from job.outcome, and ReplayMessage gets the same one,
// so the word and the message describe the same outcome. `line` is appended to and never cleared.
void AppendJsonLine(const ReplayJob& job, ReplayOutcome outcome, bool dryRun, std::string* line) {
    *line += "{\"path\":";
    AppendJsonPath(job.path, line);
    AppendField("outcome", line);
    *line += '"';
    *line += ReplayOutcomeWord(outcome);
    *line += '"';
    // Nothing of a file that is no replay is told but that it is none.
    bool told = job.fileRead && outcome != REPLAY_SKIPPED;
    // The three counts share one test, so they are all numbers or all null; the decks are listed
    // either way.
    AppendCount("declared_body_bytes", told, job.declaredBodyBytes, line);
    AppendCount("unpacked_body_bytes", told, job.unpackedBodyBytes, line);
    AppendCount("declared_decks", told, job.declaredDecks, line);
    AppendField("decks", line);
    *line += '[';
    for (uint32_t i = 0; i < job.deckCount; i++) {
        const DeckResult& deck = job.decks[i];
        *line += i ? ",{\"number\":" : "{\"number\":";
        // Decks are numbered from 1, so decks[0] is number 1.
        AppendNumber(i + 1, line);
        AppendField("path", line);
        AppendJsonPath(deck.path, line);
        AppendField("state", line);
        *line += '"';
        *line += DeckStateWord(deck.state);
        *line += '"';
        AppendField("main", line);
        AppendCodes(deck.mainCodes, line);
        AppendField("extra", line);
        AppendCodes(deck.extraCodes, line);
        AppendField("message", line);
        AppendJsonMessage(DeckMessage(deck), line);
        *line += '}';
    }
    *line += ']';
    AppendField("message", line);
    AppendJsonMessage(ReplayMessage(job, outcome, dryRun), line);
    *line += "}\n";
}
