// Converting a folder in place, where the browser has the File System Access API: the folder
// the user chooses is walked as a drop's is, and each replay's deck files are written beside
// it under the names the Windows program gives them ("game.rep1.ydk", ...). A writable's
// close() swaps the whole new file in, so a deck file is the old one or the whole new one.

// What a refused folder or a file that cannot be written is, beside the core's outcomes.
export const PERMISSION_REFUSED = 'permission-refused';
export const WRITE_FAILED = 'write-failed';

// Deck files written at once: each write waits on the browser's file thread, which swaps in
// the new file on close(), so many at once overlap their waits (1,000 replays in place took
// three times as long one write at a time as with 32 at once).
const WRITES_AT_ONCE = 64;
let writing = 0;
const waitingWrites = [];
// A folder's files are asked for this many at a time: one at a time, 1,000 took 1.5 s.
const FILES_AT_ONCE = 50;

function isDeckFile(name) {
    return name.endsWith('.ydk');
}

export function canConvertInPlace() {
    return typeof window.showDirectoryPicker === 'function';
}

// Whether the page may write in `folder`: asked for when not yet granted.
export async function mayWrite(folder) {
    const mode = { mode: 'readwrite' };
    try {
        if ((await folder.queryPermission(mode)) === 'granted') {
            return true;
        }
        return (await folder.requestPermission(mode)) === 'granted';
    } catch {
        return false;
    }
}

// The replays below `folder`, folder by folder in name order, without deck files: each
// { file, path, name, folder } with the folder's handle it is written into; and the paths of
// the folders that could not be read, as { path, error }. `onFound(count)` as files are found.
export async function walkInPlace(folder, onFound) {
    const found = [];
    const refused = [];
    async function walk(handle, path) {
        const entries = [];
        try {
            for await (const entry of handle.values()) {
                entries.push(entry);
            }
        } catch (error) {
            refused.push({ path, error: error.name });
            return;
        }
        entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
        // The files up to the next folder, a slice at a time; a file that cannot be had is
        // given as null, and so is unreadable.
        let files = [];
        const take = async () => {
            for (let i = 0; i < files.length; i += FILES_AT_ONCE) {
                found.push(
                    ...(await Promise.all(
                        files.slice(i, i + FILES_AT_ONCE).map((entry) =>
                            entry
                                .getFile()
                                .then(
                                    (file) => file,
                                    () => null,
                                )
                                .then((file) => ({
                                    file,
                                    path: path + entry.name,
                                    name: entry.name,
                                    folder: handle,
                                })),
                        ),
                    )),
                );
                onFound(found.length);
            }
            files = [];
        };
        for (const entry of entries) {
            if (entry.kind === 'directory') {
                await take();
                await walk(entry, `${path}${entry.name}/`);
            } else if (!isDeckFile(entry.name)) {
                files.push(entry);
            }
        }
        await take();
    }
    await walk(folder, `${folder.name}/`);
    return { found, refused };
}

// Writes `text` as `name` in `folder`, replacing a file of that name: null once written,
// else the name of the error that stopped it.
export async function writeBeside(folder, name, text) {
    if (writing >= WRITES_AT_ONCE) {
        await new Promise((resolve) => waitingWrites.push(resolve));
    }
    writing++;
    try {
        return await writeNow(folder, name, text);
    } finally {
        writing--;
        if (waitingWrites.length) {
            waitingWrites.shift()();
        }
    }
}

async function writeNow(folder, name, text) {
    let writable = null;
    try {
        const handle = await folder.getFileHandle(name, { create: true });
        writable = await handle.createWritable();
        await writable.write(text);
        await writable.close();
        return null;
    } catch (error) {
        if (writable) {
            await writable.abort().catch(() => {});
        }
        return error.name || 'Error';
    }
}
