// The replays a drop or a picker brings: each a File with the path the page shows for it,
// which starts with the name of the folder dropped or chosen ("round1/game.rep"). Folders are walked in name order and their deck
// files left out; a file dropped or chosen by itself is always tried, whatever its name.

// A folder's files are asked for this many at a time: Chromium answers all that are asked
// for together in one task, which for a folder of 500 took more than half a second.
const FILES_AT_ONCE = 50;

function isDeckFile(name) {
    return name.endsWith('.ydk');
}

function byName(a, b) {
    return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

// The order of a walk: folder by folder, each in name order.
function comparePaths(a, b) {
    const left = a.split('/');
    const right = b.split('/');
    for (let i = 0; i < left.length && i < right.length; i++) {
        if (left[i] !== right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return left.length - right.length;
}

// An entry that cannot be read still gets its row, with no file to read.
function unreadable(path, name) {
    return { file: null, path, name };
}

function readAllEntries(folder) {
    const reader = folder.createReader();
    const entries = [];
    // Each call gives the next part of the folder, and an empty one at its end.
    return new Promise((resolve, reject) => {
        const next = () =>
            reader.readEntries((part) => {
                if (!part.length) {
                    resolve(entries);
                    return;
                }
                entries.push(...part);
                next();
            }, reject);
        next();
    });
}

function entryFile(entry) {
    return new Promise((resolve, reject) => entry.file(resolve, reject));
}

function entryFileOrNull(entry) {
    return entryFile(entry).catch(() => null);
}

// The File of each entry that is a file and no deck file, FILES_AT_ONCE at a time; null for
// the others, and for those that cannot be read.
async function filesOf(entries) {
    const files = [];
    for (let i = 0; i < entries.length; i += FILES_AT_ONCE) {
        files.push(
            ...(await Promise.all(
                entries
                    .slice(i, i + FILES_AT_ONCE)
                    .map((entry) =>
                        entry.isDirectory || isDeckFile(entry.name) ? null : entryFileOrNull(entry),
                    ),
            )),
        );
    }
    return files;
}

// Walks `folder` into `found`, telling `onFound` how many files are found so far. A folder's
// files are taken a slice at a time rather than one after another.
async function walkFolder(folder, prefix, found, onFound) {
    let entries;
    try {
        entries = await readAllEntries(folder);
    } catch {
        found.push(unreadable(prefix.slice(0, -1), folder.name));
        return;
    }
    entries.sort(byName);
    const files = await filesOf(entries);
    for (let i = 0; i < entries.length; i++) {
        const entry = entries[i];
        const path = prefix + entry.name;
        if (entry.isDirectory) {
            await walkFolder(entry, path + '/', found, onFound);
        } else if (!isDeckFile(entry.name)) {
            found.push(
                files[i]
                    ? { file: files[i], path, name: entry.name }
                    : unreadable(path, entry.name),
            );
        }
    }
    onFound(found.length);
}

// Takes what it needs from the drop at once, as the items are gone once the event is over.
// `onFound(count)` hears at once when folders are to be walked, and then as files are found.
export function droppedFiles(dataTransfer, onFound) {
    const taken = [];
    for (const item of dataTransfer.items) {
        if (item.kind !== 'file') {
            continue;
        }
        const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
        taken.push(entry && entry.isDirectory ? { folder: entry } : { file: item.getAsFile() });
    }
    if (taken.some(({ folder }) => folder)) {
        onFound(0);
    }
    return (async () => {
        const found = [];
        for (const { folder, file } of taken) {
            if (folder) {
                await walkFolder(folder, folder.name + '/', found, onFound);
            } else if (file) {
                found.push({ file, path: file.name, name: file.name });
            }
        }
        return found;
    })();
}

export function pickedFiles(fileList) {
    return Array.from(fileList, (file) => ({ file, path: file.name, name: file.name }));
}

// A chosen folder's files carry paths that start with the folder's own name.
export function pickedFolder(fileList) {
    const found = [];
    for (const file of fileList) {
        const path = file.webkitRelativePath || file.name;
        if (!isDeckFile(file.name)) {
            found.push({ file, path, name: file.name });
        }
    }
    return found.sort((a, b) => comparePaths(a.path, b.path));
}
