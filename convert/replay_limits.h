// The limits a replay is read under unless a front end is told otherwise: written once here,
// for the command, the package and the page, and for the JavaScript through the constants
// module the WebAssembly build makes (wasm/write_core_constants.cpp).
#pragma once

#include <stdint.h>

enum : uint64_t {
    // The body a replay may declare: the page's file cap, so that a replay the page can read
    // the command and the package read too.
    DEFAULT_MAX_BODY_SIZE = 256 << 20,
    // The most deck text a replay may give, in all its deck files: far above any real deck
    // (under 2 KB), far below what fills a disk.
    DEFAULT_MAX_DECK_TEXT_SIZE = 4 << 20,
};
