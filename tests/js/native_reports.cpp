// native_reports: what the native core reads in each replay file given, under a body limit, as
// one JSON object: for each path as given, the outcome, the sizes and counts, and each deck's
// codes and text; and the deck file name suffixes of the core's one maker. The package's
// results must match it.
#include "deck_file_name.h"
#include "deck_text.h"
#include "little_endian.h"
#include "load_buffer.h"
#include "replay_report.h"
#include "task_memory.h"
#include "whole_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// The deck texts hold only printable ASCII and CR LF, the fixtures' names UTF-8, which passes
// as it is.
std::string JsonString(const char* text) {
    std::string json = "\"";
    for (const char* c = text; *c; c++) {
        if (*c == '"' || *c == '\\') {
            json += '\\';
            json += *c;
        } else if (uint8_t(*c) < 0x20 || *c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(*c)));
            json += escape;
        } else {
            json += *c;
        }
    }
    return json + "\"";
}

std::string JsonCodes(const uint8_t* codes, uint32_t count) {
    std::string json = "[";
    for (uint32_t i = 0; i < count; i++) {
        json += (i ? "," : "") + std::to_string(LoadWord32(codes + 4 * size_t(i)));
    }
    return json + "]";
}

// The report on the replay at `path`, or "" when it cannot be read.
std::string Report(const char* path, uint32_t maxBodySize) {
    uint8_t* loadBuffer;
    uint32_t length;
    if (!LoadWholeFile(path, &loadBuffer, &length)) {
        return "";
    }
    ReplayReport report;
    uint8_t* body = ReadReplay(loadBuffer, length, maxBodySize, &report);
    FreeLoadBuffer(loadBuffer);
    std::string json = "{\"file\":" + JsonString(path) + ",\"outcome\":\"" +
                       ReplayOutcomeWord(report.outcome) +
                       "\",\"declaredBodyBytes\":" + std::to_string(report.declaredBodyBytes) +
                       ",\"unpackedBodyBytes\":" + std::to_string(report.unpackedBodyBytes) +
                       ",\"declaredDecks\":" + std::to_string(report.declaredDecks) +
                       ",\"tooLarge\":\"" + TooLargeReasonWord(report.tooLarge) + "\",\"decks\":[";
    for (uint32_t i = 0; i < report.deckCount; i++) {
        const DeckRecord& record = report.decks[i];
        char* text = BuildDeckText(&record);
        json += std::string(i ? "," : "") +
                "{\"main\":" + JsonCodes(record.mainCodes, record.mainCount) +
                ",\"extra\":" + JsonCodes(record.extraCodes, record.extraCount) +
                ",\"text\":" + (text ? JsonString(text) : "null") + "}";
        if (text) {
            TaskFree(text);
        }
    }
    if (body) {
        TaskFree(body);
    }
    return json + "]}";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s MAX_BODY_SIZE [REPLAY]...\n", argv[0]);
        return 2;
    }
    uint32_t maxBodySize = uint32_t(strtoul(argv[1], nullptr, 0));
    std::string json = "{\"maxBodySize\":" + std::to_string(maxBodySize) + ",\"suffixes\":[";
    for (uint32_t number = 1; number <= MAX_DECK_RECORDS; number++) {
        char suffix[DECK_SUFFIX_LENGTH + 1];
        WriteDeckSuffix(suffix, number);
        json += std::string(number > 1 ? "," : "") + JsonString(suffix);
    }
    json += "],\"replays\":[\n";
    for (int i = 2; i < argc; i++) {
        std::string report = Report(argv[i], maxBodySize);
        if (report.empty()) {
            fprintf(stderr, "native_reports: %s cannot be read\n", argv[i]);
            return 1;
        }
        json += report + (i + 1 < argc ? ",\n" : "\n");
    }
    fputs((json + "]}\n").c_str(), stdout);
    return ferror(stdout) ? 1 : 0;
}
