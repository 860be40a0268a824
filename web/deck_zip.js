// The zip of the deck files offered, each under its path relative to the folder it came from.
// Entries are marked as made on Unix, regular files of mode 644: with the UTF-8 flag that the
// zip library sets, Info-ZIP's unzip, like every other reader, then shows the names as they are.
import { zipSync } from './fflate.js';

const MADE_ON_UNIX = 3;
const REGULAR_FILE_644 = 0o100644 << 16;

// `decks`: [{ zipPath, text }].
export function decksZip(decks) {
    const entries = {};
    for (const { zipPath, text } of decks) {
        entries[zipPath] = [text, { os: MADE_ON_UNIX, attrs: REGULAR_FILE_644 }];
    }
    return zipSync(entries);
}
