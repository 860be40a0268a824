// A replay's outcome and decks, from its load buffer.
#include "replay_report.h"

#include "little_endian.h"
#include "replay_file.h"

#include <stddef.h>

static ReplayOutcome OutcomeOf(int unpackFailed, uint32_t deckCount, uint32_t declaredDeckCount) {
    if (unpackFailed) {
        return deckCount ? REPLAY_DAMAGED : REPLAY_NOT_A_REPLAY;
    }
    return declaredDeckCount && deckCount == declaredDeckCount ? REPLAY_CONVERTED
                                                               : REPLAY_SHORT_BODY;
}

uint8_t* ReadReplay(const uint8_t* loadBuffer, uint32_t length, ReplayReport* report) {
    ReplayHeader header;
    int failed;
    uint8_t* body = UnpackReplayBody(loadBuffer, length, &header, &failed);
    report->declaredBodySize = LoadWord32(loadBuffer + offsetof(ReplayHeader, bodySize));
    report->producedBodySize = LoadWord32(header.bodySize);
    report->declaredDeckCount = 0;
    report->deckCount = 0;
    if (!body) {
        report->outcome = REPLAY_TOO_LARGE;
        return nullptr;
    }
    report->deckCount = ReadDeckRecords(body, report->producedBodySize, LoadWord32(header.flags),
                                        report->decks, &report->declaredDeckCount);
    report->outcome = OutcomeOf(failed, report->deckCount, report->declaredDeckCount);
    return body;
}
