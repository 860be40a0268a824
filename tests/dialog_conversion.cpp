// The dialog's conversion with a counting stand-in for its box.
#include "dialog_conversion.h"

#include "convert_replay.h"

#include <gtest/gtest.h>

#include <string.h>

// Runs one conversion and counts its failure callbacks. The callback takes no argument, so the
// count is a static, set to zero before each conversion.
static int failuresShown;

static void CountUnpackFailure(void) {
    failuresShown++;
}

int ConvertAndCountFailures(const std::string& path) {
    ReplayPath buffer;
    EXPECT_LT(path.size(), sizeof buffer);
    strncpy(buffer, path.c_str(), sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    failuresShown = 0;
    ConvertReplayFile(buffer, CountUnpackFailure);
    return failuresShown;
}
