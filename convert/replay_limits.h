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
    // The package's own body limit, a server's: a bomb of a few kilobytes unpacks under it in
    // a third of a second, where the command's and the page's 256 MiB take well over one.
    DEFAULT_PACKAGE_MAX_BODY_SIZE = 64 << 20,
    // The most a package's converter's memory grows to: a body at the package's limit, the
    // decoder's widest tables and the deck texts, with room to spare.
    DEFAULT_PACKAGE_MAX_MEMORY = 256 << 20,
    // The package's pool: the most a call may run in its worker before the worker is ended, in
    // milliseconds, and the most workers it starts unless told otherwise.
    DEFAULT_PACKAGE_TIME_LIMIT = 5000,
    DEFAULT_PACKAGE_POOL_WORKERS = 4,
};
