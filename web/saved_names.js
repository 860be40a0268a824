// The names deck files are saved under, by their links and in the zip, each decided once and
// kept: a replay's stem when it enters the list, over every replay the list has been given so
// far; each deck's names when its replay's decks are offered, in list order. The stem is the
// replay's file name; when another replay given to the list has the same file name, its path
// with "_" for each "/" ("round1_game.rep"). A link's name is the stem and the deck's suffix
// ("game.rep" + "1.ydk"), cut short to what the browser can save, still ending in the suffix;
// a zip entry's, the replay's folders and its file name with the suffix, each part made and
// cut the same way. Never one name twice: a name taken earlier in the list gets " (2)",
// " (3)", ... Characters a file name cannot hold become "_", as Chromium makes them.
import { INVISIBLE } from './shown_names.js';

// Chromium saves a file first under its name and ".crdownload": 255 bytes, the file systems'
// limit, less those 11.
export const SAVED_NAME_BYTES = 244;
// A zip entry's folders are made as they are named: within the file systems' limit.
const FOLDER_NAME_BYTES = 255;
// What Windows refuses in a name, and "/"; and dots and spaces that would begin one, which
// Chromium takes away or makes "_".
const UNSAVABLE = /[\\/:*?"<>|]/g;
const LEADING = /^[. ]+/;
const CUT = '…';
const encoder = new TextEncoder();

function byteLength(text) {
    return encoder.encode(text).length;
}

// Names that a case-blind file system or a normalising one would take for the same.
function folded(name) {
    return name.normalize('NFC').toLowerCase();
}

// `name` as a file name: its invisible and unsavable characters, and leading dots and
// spaces, each as "_".
function savable(name) {
    return name
        .replace(INVISIBLE, '_')
        .replace(UNSAVABLE, '_')
        .replace(LEADING, (lead) => '_'.repeat(lead.length));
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

// `stem` + `suffix` fitted within `bytes`, with the first tag that makes `folder` + it a
// name not yet in `taken`, which it then joins. Gives { name, cut }: `cut`, whether the stem
// was cut short.
function untaken(taken, folder, stem, suffix, bytes) {
    let tag = '';
    let name = fitted(stem, tag, suffix, bytes);
    for (let copy = 2; taken.has(folded(folder + name)); copy++) {
        tag = ` (${copy})`;
        name = fitted(stem, tag, suffix, bytes);
    }
    taken.add(folded(folder + name));
    return { name, cut: byteLength(stem + tag + suffix) > bytes };
}

// The folder of a zip entry: the replay's folders, each made savable and fitted, and "/".
function zipFolder(item) {
    const folders = item.path.slice(0, item.path.length - item.name.length).split('/');
    let folder = '';
    let cut = false;
    for (const part of folders.filter((name) => name)) {
        const name = savable(part);
        cut = cut || byteLength(name) > FOLDER_NAME_BYTES;
        folder += fitted(name, '', '', FOLDER_NAME_BYTES) + '/';
    }
    return { folder, cut };
}

// The saved names of one list: { enter(items), offer(item, suffixes), clear() }. `enter`
// gives each item ({ path, name }) entering the list its `stem`; `offer` gives the names of
// an item's decks, one for each suffix, as { names, zipPaths, shortened }: `shortened` is the
// first name cut short, a link's or else a zip entry's, or null.
export function createSavedNames() {
    const pathsOf = new Map(); // folded file name -> the paths given with it
    const taken = new Set();
    const zipTaken = new Set();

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
                item.stem = savable(shared ? item.path : item.name);
            }
        },
        offer(item, suffixes) {
            const made = suffixes.map((suffix) =>
                untaken(taken, '', item.stem, suffix, SAVED_NAME_BYTES),
            );
            const { folder, cut: folderCut } = zipFolder(item);
            const entries = suffixes.map((suffix) =>
                untaken(zipTaken, folder, savable(item.name), suffix, SAVED_NAME_BYTES),
            );
            const zipPaths = entries.map((entry) => folder + entry.name);
            const cutName = made.find((name) => name.cut);
            const cutEntry = entries.findIndex((entry) => entry.cut || folderCut);
            return {
                names: made.map((name) => name.name),
                zipPaths,
                shortened: cutName ? cutName.name : cutEntry >= 0 ? zipPaths[cutEntry] : null,
            };
        },
        clear() {
            pathsOf.clear();
            taken.clear();
            zipTaken.clear();
        },
    };
}
