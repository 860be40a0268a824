// The standard streams, kept in their places for the whole run.
#pragma once

// Puts /dev/null in the place of each standard stream that is closed, opened so that using it
// still fails as a closed stream does (EBADF): reading a closed standard input, writing a
// closed standard output or error. Otherwise the first files the run opens would take those
// numbers, and "-" would read a deck file being written.
void HoldStandardStreams(void);
