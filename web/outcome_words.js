// The outcome words that the page and its workers give themselves, before or beside the core:
// the core's own words for these outcomes (convert/replay_outcome.cpp).
export const TOO_LARGE = 'too-large';
export const UNREADABLE = 'unreadable';
export const NAME_CLASH = 'name-clash';
export const NOT_A_REPLAY = 'not-a-replay';
