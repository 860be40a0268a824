// The names deck files are saved under, each decided once and kept: a replay's stem when it
// enters the list, over every replay the list has been given so far; each deck's name when
// its replay's decks are offered, in list order. The stem is the replay's file name; when
// another replay given to the list has the same file name, its path with "_" for each "/"
// ("round1_game.rep"). A name is the stem and the deck's suffix ("game.rep" + "1.ydk"), cut
// short to what the browser can save, still ending in the suffix; and never one name twice:
// a name taken earlier in the list gets " (2)", " (3)", ...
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

// `stem` + `tag` + `suffix` within `bytes`, the stem cut short (and marked) if need be.
function fitted(stem, tag, suffix, bytes) {
    const whole = stem + tag + suffix;
    if (byteLength(whole) <= bytes) {
        return whole;
    }
    let room = bytes - byteLength(CUT + tag + suffix);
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

// `stem` + `suffix` fitted within `bytes`, with the first tag that makes it a name not yet in
// `taken`, which it then joins. Gives { name, cut }: `cut`, whether the stem was cut short.
function untaken(taken, stem, suffix, bytes) {
    let tag = '';
    let name = fitted(stem, tag, suffix, bytes);
    for (let copy = 2; taken.has(folded(name)); copy++) {
        tag = ` (${copy})`;
        name = fitted(stem, tag, suffix, bytes);
    }
    taken.add(folded(name));
    return { name, cut: byteLength(stem + tag + suffix) > bytes };
}

// The saved names of one list: { enter(items), offer(item, suffixes), clear() }. `enter`
// gives each item ({ path, name }) entering the list its `stem`; `offer` gives the names of
// an item's decks, one for each suffix, as { names, shortened }: `shortened` is the first
// name cut short, or null.
export function createSavedNames() {
    const pathsOf = new Map(); // folded file name -> the paths given with it
    const taken = new Set();

    return {
        enter(items) {
            for (const item of items) {
                const key = folded(item.name);
                if (!pathsOf.has(key)) {
                    pathsOf.set(key, new Set());
                }
                pathsOf.get(key).add(item.path);
            }
            for (const item of items) {
                const shared = pathsOf.get(folded(item.name)).size > 1;
                item.stem = visible(shared ? item.path.replaceAll('/', '_') : item.name);
            }
        },
        offer(item, suffixes) {
            const made = suffixes.map((suffix) =>
                untaken(taken, item.stem, suffix, SAVED_NAME_BYTES));
            const cut = made.find((name) => name.cut);
            return { names: made.map((name) => name.name), shortened: cut ? cut.name : null };
        },
        clear() {
            pathsOf.clear();
            taken.clear();
        },
    };
}
