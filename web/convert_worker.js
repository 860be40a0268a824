// The page's worker, a module worker: reads each replay file it is given and runs the
// WebAssembly core on it, so that the page stays responsive. Posts the replays back in the
// order given, a few at a time, and the batch's own time at its end.
import createPelmoraCore from './pelmora_core.js';
import { TOO_LARGE, UNREADABLE } from './outcome_words.js';

// Larger files are not read at all: no replay comes near it, and the copy into the core's
// memory would take as much again.
const FILE_SIZE_CAP = 256 * 1024 * 1024;
// Replays posted together, so that a batch of thousands is not thousands of messages.
const REPLAYS_PER_POST = 25;
// Each read waits on the browser's file thread: reads run ahead of the conversion, many at
// once, so that their waits overlap. Bounded in number and in bytes held.
const READS_AHEAD = 32;
const BYTES_AHEAD = 64 * 1024 * 1024;

// The word offsets of the core's PageResult and PageDeck (web/wasm_entry.cpp).
const RESULT = { outcomeWord: 0, declaredBodySize: 1, producedBodySize: 2,
    declaredDeckCount: 3, deckCount: 4, decks: 5 };
const DECK = { mainCodes: 0, mainCount: 1, extraCodes: 2, extraCount: 3, text: 4,
    textLength: 5, suffix: 6, words: 8 };
const MAX_DECK_RECORDS = 4;
const RESULT_WORDS = RESULT.decks + MAX_DECK_RECORDS * DECK.words;

const corePromise = createPelmoraCore();
let queue = Promise.resolve();
corePromise.then(() => self.postMessage({ type: 'ready' }),
    (error) => self.postMessage({ type: 'failed', message: String(error) }));

// `count` card codes at `at`, little-endian words, copied out of the core's memory.
function copyCodes(core, at, count) {
    const view = new DataView(core.HEAPU8.buffer, at, 4 * count);
    const codes = new Uint32Array(count);
    for (let i = 0; i < count; i++) {
        codes[i] = view.getUint32(4 * i, true);
    }
    return codes;
}

function copyDecks(core, at, words, transfers) {
    const decks = [];
    for (let i = 0; i < words[RESULT.deckCount]; i++) {
        const deck = RESULT.decks + i * DECK.words;
        const textAt = words[deck + DECK.text];
        let text = null;
        if (textAt) {
            text = core.HEAPU8.slice(textAt, textAt + words[deck + DECK.textLength]);
            transfers.push(text.buffer);
        }
        decks.push({
            number: i + 1,
            suffix: core.UTF8ToString(at + 4 * (deck + DECK.suffix)),
            main: copyCodes(core, words[deck + DECK.mainCodes], words[deck + DECK.mainCount]),
            extra: copyCodes(core, words[deck + DECK.extraCodes], words[deck + DECK.extraCount]),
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
        result.state = TOO_LARGE;
        result.tooLargeToRead = true;
        return result;
    }
    if (!bytes) {
        result.state = UNREADABLE;
        return result;
    }
    const loadBuffer = core._PageLoadBuffer(bytes.length);
    let at = 0;
    if (loadBuffer) {
        // Taken after the allocation, which may have grown the memory under an older view.
        core.HEAPU8.set(bytes, loadBuffer);
        at = core._PageReadReplay(loadBuffer, bytes.length);
    }
    if (!at) {
        result.state = TOO_LARGE;
        return result;
    }
    const words = new Uint32Array(core.HEAPU8.buffer, at, RESULT_WORDS).slice();
    result.state = core.UTF8ToString(words[RESULT.outcomeWord]);
    result.declaredBodySize = words[RESULT.declaredBodySize];
    result.producedBodySize = words[RESULT.producedBodySize];
    result.declaredDeckCount = words[RESULT.declaredDeckCount];
    result.decks = copyDecks(core, at, words, transfers);
    core._PageReleaseReplay(at);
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
