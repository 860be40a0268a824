// The block PelmoraReadReplay gives for one replay, freed whole: the core's report, the body
// its deck records point into, and each deck's text. converter.js reads it as 32-bit words,
// at the offsets core_constants.js gives (write_core_constants.cpp).
#pragma once

#include "replay_format.h"
#include "replay_report.h"

#include <stdint.h>

struct PackageReplay {
    ReplayReport report;
    uint8_t* body;                 // what the deck records point into, or null
    char* texts[MAX_DECK_RECORDS]; // null where the deck's text could not be built
    uint32_t textLengths[MAX_DECK_RECORDS];
};
