// The declarations of core_constants.js, which the build writes from the core's C++
// (write_core_constants.cpp).

export const DEFAULT_MAX_BODY_SIZE: number;
export const DEFAULT_MAX_DECK_SIZE: number;
export const DEFAULT_PACKAGE_MAX_BODY_SIZE: number;
export const DEFAULT_PACKAGE_MAX_MEMORY: number;
export const DEFAULT_PACKAGE_TIME_LIMIT: number;
export const DEFAULT_PACKAGE_POOL_WORKERS: number;
export const NO_BODY_LIMIT: number;
export const REPLAY_HEADER_SIZE: number;
export const MAX_DECK_RECORDS: number;
export const OUTCOME: Readonly<{ CONVERTED: number; TOO_LARGE: number; WRITE_FAILED: number }>;
export const OUTCOME_WORDS: readonly string[];
/** The outcomes the core itself gives: the first this many of OUTCOME_WORDS. */
export const CORE_OUTCOME_COUNT: number;
export const TOO_LARGE_WORDS: readonly string[];
export const REPORT: Readonly<{
    outcome: number;
    declaredBodyBytes: number;
    unpackedBodyBytes: number;
    declaredDecks: number;
    deckCount: number;
    tooLarge: number;
    decks: number;
}>;
export const RECORD: Readonly<{
    mainCount: number;
    mainCodes: number;
    extraCount: number;
    extraCodes: number;
    words: number;
}>;
export const BLOCK: Readonly<{ body: number; texts: number; textLengths: number; words: number }>;
