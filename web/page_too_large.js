// Why the page says a replay read by the core is too large, from the core's reason: the core's
// deck limit; the page's body limit, or its memory budget when the replay was read as a probe
// under it; and any memory that could not be had.
export function pageTooLarge(coreReason, overBodyLimit, mode) {
    if (coreReason === 'deck-limit') {
        return 'deck-limit';
    }
    if (!overBodyLimit) {
        return 'memory';
    }
    return mode === 'probe' ? 'budget' : 'body-limit';
}
