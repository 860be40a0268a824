// The names deck files are saved under, decided when a link is used, over the whole list:
// the replay's file name and the deck's suffix ("game.rep" + "1.ydk"); when another replay in
// the list has the same file name, its path relative to the folder with "_" for each "/"
// ("round1_game.rep1.ydk"); cut short to what the browser can save, still ending in the suffix;
// and never one name twice: a name taken earlier in the list gets " (2)", " (3)", ...
import { INVISIBLE } from './shown_names.js';

// Chromium saves a file first under its name and ".crdownload": 255 bytes, the file systems'
// limit, less those 11.
export const SAVED_NAME_BYTES = 244;
const CUT = '…';
const encoder = new TextEncoder();

function byteLength(text) {
    return encoder.encode(text).length;
}

// Names that a case-blind file system or a normalising one would take for the same.
function folded(name) {
    return name.normalize('NFC').toLowerCase();
}

// Invisible characters become "_", as Chromium makes them.
function visible(name) {
    return name.replace(INVISIBLE, '_');
}

// `stem` + `tag` + `suffix` within SAVED_NAME_BYTES, the stem cut short (and marked) if need be.
function fitted(stem, tag, suffix) {
    const whole = stem + tag + suffix;
    if (byteLength(whole) <= SAVED_NAME_BYTES) {
        return whole;
    }
    let room = SAVED_NAME_BYTES - byteLength(CUT + tag + suffix);
    let kept = '';
    for (const character of stem) {
        room -= byteLength(character);
        if (room < 0) {
            break;
        }
        kept += character;
    }
    return kept + CUT + tag + suffix;
}

// The name a replay's deck files are saved under when nothing else in the list is alike.
export function plainSavedName(name, suffix) {
    return fitted(visible(name), '', suffix);
}

export function isShortened(name, suffix) {
    return byteLength(visible(name) + suffix) > SAVED_NAME_BYTES;
}

// Every offered deck's saved name: `replays` in list order, each { name, path, decks }, its
// offered decks those with a `suffix` and a `text`. Gives a Map from deck to name.
export function savedNames(replays) {
    const sharing = new Map();
    for (const replay of replays) {
        const key = folded(replay.name);
        sharing.set(key, (sharing.get(key) || 0) + 1);
    }
    const taken = new Set();
    const names = new Map();
    for (const replay of replays) {
        const shared = sharing.get(folded(replay.name)) > 1;
        const stem = visible(shared ? replay.path.replaceAll('/', '_') : replay.name);
        for (const deck of replay.decks) {
            let name = fitted(stem, '', deck.suffix);
            for (let copy = 2; taken.has(folded(name)); copy++) {
                name = fitted(stem, ` (${copy})`, deck.suffix);
            }
            taken.add(folded(name));
            names.set(deck, name);
        }
    }
    return names;
}
