// The page's worker: reads each replay file it is given and runs the WebAssembly core on it,
// so that the page stays responsive. Posts the replays back in the order given, a few at a
// time, and the batch's own time at its end.
/* global createPelmoraCore, importScripts */
'use strict';

importScripts('pelmora_core.js');

// Larger files are not read at all: no replay comes near it, and the copy into the core's
// memory would take as much again.
const FILE_SIZE_CAP = 256 * 1024 * 1024;
// Replays posted together, so that a batch of thousands is not thousands of messages.
const REPLAYS_PER_POST = 25;
// Each read waits on the browser's file thread: reads run ahead of the conversion, many at
// once, so that their waits overlap. Bounded in number and in bytes held.
const READS_AHEAD = 32;
const BYTES_AHEAD = 64 * 1024 * 1024;

const corePromise = createPelmoraCore();
let queue = Promise.resolve();
corePromise.then((core) => self.postMessage({
    type: 'ready', nameClashWord: readWord(core, core._PageNameClashWord()) }),
    (error) => self.postMessage({ type: 'failed', message: String(error) }));

function readWord(core, pointer) {
    return core.UTF8ToString(pointer);
}

// A replay's deck codes, copied out of the core's memory.
function copyCodes(core, replay, deck, extra) {
    const count = core._PageDeckCodeCount(replay, deck, extra);
    const at = core._PageDeckCodes(replay, deck, extra);
    const view = new DataView(core.HEAPU8.buffer, at, 4 * count);
    const codes = new Uint32Array(count);
    for (let i = 0; i < count; i++) {
        codes[i] = view.getUint32(4 * i, true);
    }
    return codes;
}

function copyDecks(core, replay, transfers) {
    const decks = [];
    const count = core._PageDeckCount(replay);
    for (let i = 0; i < count; i++) {
        const at = core._PageDeckText(replay, i);
        let text = null;
        if (at) {
            text = core.HEAPU8.slice(at, at + core._PageDeckTextLength(replay, i));
            transfers.push(text.buffer);
        }
        decks.push({
            number: i + 1,
            main: copyCodes(core, replay, i, 0),
            extra: copyCodes(core, replay, i, 1),
            text,
        });
    }
    return decks;
}

// A file's bytes, or null when the browser cannot read it.
function readFile(file) {
    return file.arrayBuffer().then((buffer) => new Uint8Array(buffer), () => null);
}

// A file to read: there is one, and it is within the cap.
function isReadable(item) {
    return item.file !== null && item.file.size <= FILE_SIZE_CAP;
}

function readSize(item) {
    return isReadable(item) ? item.file.size : 0;
}

// One replay's report, in the words of the core's outcomes; `bytes` null when unreadable.
function convertFile(core, item, bytes, transfers) {
    const result = {
        path: item.path,
        name: item.name,
        state: '',
        tooLargeToRead: false,
        fileSizeCap: FILE_SIZE_CAP,
        declaredBodySize: 0,
        producedBodySize: 0,
        declaredDeckCount: 0,
        decks: [],
    };
    if (item.file !== null && !isReadable(item)) {
        result.state = readWord(core, core._PageTooLargeWord());
        result.tooLargeToRead = true;
        return result;
    }
    if (!bytes) {
        result.state = readWord(core, core._PageUnreadableWord());
        return result;
    }
    const loadBuffer = core._PageLoadBuffer(bytes.length);
    let replay = 0;
    if (loadBuffer) {
        // Taken after the allocation, which may have grown the memory under an older view.
        core.HEAPU8.set(bytes, loadBuffer);
        replay = core._PageReadReplay(loadBuffer, bytes.length);
    }
    if (!replay) {
        result.state = readWord(core, core._PageTooLargeWord());
        return result;
    }
    result.state = readWord(core, core._PageOutcomeWord(replay));
    result.declaredBodySize = core._PageDeclaredBodySize(replay);
    result.producedBodySize = core._PageProducedBodySize(replay);
    result.declaredDeckCount = core._PageDeclaredDeckCount(replay);
    result.decks = copyDecks(core, replay, transfers);
    core._PageReleaseReplay(replay);
    return result;
}

async function convertBatch(batch, items) {
    let core;
    try {
        core = await corePromise;
    } catch (error) {
        self.postMessage({ type: 'failed', batch, message: String(error) });
        return;
    }
    const started = performance.now();
    const reads = [];
    let readsStarted = 0;
    let bytesAhead = 0;
    let replays = [];
    let transfers = [];
    for (let i = 0; i < items.length; i++) {
        // The next file is always read; more run ahead within the bounds.
        while (readsStarted < items.length && (readsStarted === i ||
               (readsStarted - i < READS_AHEAD && bytesAhead < BYTES_AHEAD))) {
            const item = items[readsStarted++];
            reads.push(isReadable(item) ? readFile(item.file) : null);
            bytesAhead += readSize(item);
        }
        const bytes = await reads[i];
        reads[i] = null;
        bytesAhead -= readSize(items[i]);
        replays.push(convertFile(core, items[i], bytes, transfers));
        if (replays.length === REPLAYS_PER_POST) {
            self.postMessage({ type: 'replays', batch, replays }, transfers);
            replays = [];
            transfers = [];
        }
    }
    self.postMessage({ type: 'replays', batch, replays }, transfers);
    self.postMessage({ type: 'done', batch, milliseconds: performance.now() - started });
}

self.onmessage = (event) => {
    const { batch, items } = event.data;
    queue = queue.then(() => convertBatch(batch, items));
};
