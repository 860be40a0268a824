// The page: takes replays from drops and pickers, has the pool of workers convert them, and
// lists each with its decks; saves a deck file when its link is used, and all of them as one
// zip, made off the main thread, into the file the user chooses where the browser offers to
// save it so and otherwise as a download; or, for a folder chosen to be converted in place,
// writes the deck files beside the replays. Keeps its own files for use offline through its
// service worker.
import { createPool } from './convert_pool.js';
import { makeZip } from './deck_zip.js';
import { droppedFiles, pickedFiles, pickedFolder } from './dropped_files.js';
import {
    PERMISSION_REFUSED,
    WRITE_FAILED,
    canConvertInPlace,
    mayWrite,
    walkInPlace,
    writeBeside,
} from './folder_in_place.js';
import { memoryBudget, poolSize } from './memory_budget.js';
import { NAME_CLASH } from './outcome_words.js';
import { WORDS, preferredLanguage } from './page_words.js';
import { createReplayList } from './replay_list.js';
import { createSavedNames } from './saved_names.js';

const ZIP_NAME = 'pelmora-decks.zip';
const LANGUAGE_KEY = 'pelmora.language';
// A saved file's URL outlives the click that starts the saving by this long.
const URL_SECONDS = 10;

const page = {
    words: WORDS.en,
    pool: null,
    list: null, // the replays listed, and those waiting for their rows
    claimedPaths: new Set(), // replays whose deck files are offered, by path
    names: createSavedNames(), // the names deck files are saved under, until the list is cleared
    total: 0, // replays handed to the pool since the list was cleared
    batchStart: 0, // rows there were when the batch in hand started
    batchStartedAt: 0,
    reading: null, // the files found so far while folders are read
    zip: null, // { done, total } while the zip is made
    note: '', // what the last drop or pick brought, when it brought nothing
    stopped: false, // whether the last batch was stopped
    writing: 0, // replays converted whose deck files are being written in place
    written: Promise.resolve(), // the writing in place of the results given so far
    update: null, // the service worker of a newer build, waiting
    updating: false, // whether this page asked the newer build to take over
};

function byId(id) {
    return document.getElementById(id);
}

function button(id) {
    return /** @type {HTMLButtonElement} */ (byId(id));
}

function input(id) {
    return /** @type {HTMLInputElement} */ (byId(id));
}

function deckFileCount() {
    let count = 0;
    for (const replay of page.list.rows) {
        count += replay.decks.filter((deck) => deck.zipPath || deck.writtenName).length;
    }
    return count;
}

function offeredDecks() {
    const decks = [];
    for (const replay of page.list.rows) {
        for (const deck of replay.decks) {
            if (deck.zipPath) {
                decks.push(deck);
            }
        }
    }
    return decks;
}

// Deck files are named after the replay, so a second replay of the same path would offer
// files of the same names: it is a name clash, as for the command, and its texts are let go.
// The others' decks get their saved names here, before their row is made.
function offerDecks(replay, item) {
    if (!replay.decks.some((deck) => deck.text)) {
        return;
    }
    if (page.claimedPaths.has(replay.path)) {
        page.pool.release(replay);
        replay.state = NAME_CLASH;
        replay.clashed = true;
        for (const deck of replay.decks) {
            deck.text = null;
        }
        return;
    }
    page.claimedPaths.add(replay.path);
    const offered = replay.decks.filter((deck) => deck.text);
    const { names, zipPaths, shortened } = page.names.offer(
        item,
        offered.map((deck) => deck.suffix),
    );
    offered.forEach((deck, i) => {
        deck.savedName = names[i];
        deck.zipPath = zipPaths[i];
    });
    replay.shortened = shortened;
}

function running() {
    return page.list.rows.length < page.total;
}

function showBatchState() {
    const progress = /** @type {HTMLProgressElement} */ (byId('progress'));
    const text = byId('progress-text');
    const busy = running();
    const zipping = page.zip !== null;
    progress.hidden = !busy && !zipping;
    byId('batch').setAttribute('aria-busy', String(busy || zipping || page.reading !== null));
    const listed = page.list.rows.length;
    if (zipping) {
        progress.max = page.zip.total;
        progress.value = page.zip.done;
        text.textContent = page.words.zipping(page.zip.done, page.zip.total);
    } else if (busy) {
        const done = listed - page.batchStart;
        const total = page.total - page.batchStart;
        progress.max = total;
        progress.value = done;
        text.textContent = page.words.progress(done, total);
    } else if (page.reading !== null) {
        text.textContent = page.words.reading(page.reading);
    } else if (page.note) {
        text.textContent = page.words[page.note];
    } else {
        const counts = {};
        for (const replay of page.list.rows) {
            counts[replay.state] = (counts[replay.state] || 0) + 1;
        }
        text.textContent = listed
            ? (page.stopped ? page.words.stopped : '') +
              page.words.summary(listed, counts, deckFileCount())
            : '';
    }
    button('download-all').disabled = busy || zipping || !offeredDecks().length;
    button('clear').disabled = busy || zipping || listed === 0;
    byId('stop').hidden = !busy;
    button('update-reload').disabled = busy || zipping;
    if (page.update && !busy && !zipping && page.reading === null && page.list.rows.length === 0) {
        takeUpdate();
    }
    button('convert-in-place').disabled = busy;
}

function rowsAdded() {
    if (!running()) {
        const now = performance.now();
        byId('batch').dataset.lastBatchMilliseconds = (now - page.batchStartedAt).toFixed(1);
        byId('batch').dataset.lastBatchEndedAt = now.toFixed(1);
    }
    showBatchState();
}

// Writes a converted replay's deck files beside it, under the Windows program's names.
async function writeDecks(replay, folder) {
    await Promise.all(
        replay.decks
            .filter((deck) => deck.text)
            .map(async (deck) => {
                const name = replay.name + deck.suffix;
                const error = await writeBeside(folder, name, deck.text);
                if (error) {
                    deck.writeError = error;
                } else {
                    deck.writtenName = name;
                }
            }),
    );
    const failed = replay.decks.filter((deck) => deck.writeError);
    if (failed.length) {
        replay.notWritten = failed.map((deck) => deck.number);
        replay.writeError = failed[0].writeError;
        if (replay.state === 'converted') {
            replay.state = WRITE_FAILED;
        }
    }
}

// The rows come in the order given, each once its deck files are written where they are:
// the writes start at once, the rows wait for those before them.
function receiveResults(results) {
    const given = results.map(({ item, result }) => ({
        item,
        replay: { ...result, path: item.path, name: item.name, clashed: false, shortened: null },
    }));
    page.writing += given.length;
    const writes = Promise.all(
        given
            .filter(({ item }) => item.folder)
            .map(({ item, replay }) => writeDecks(replay, item.folder)),
    );
    page.written = Promise.all([page.written, writes]).then(() => {
        for (const { item, replay } of given) {
            if (!item.folder) {
                offerDecks(replay, item);
            }
        }
        page.writing -= given.length;
        page.list.add(given.map(({ replay }) => replay));
    });
}

// Rows the page makes itself, beside the pool's.
function addOwnRows(replays) {
    if (replays.length) {
        if (!running()) {
            page.batchStart = page.list.rows.length;
            page.batchStartedAt = performance.now();
        }
        page.total += replays.length;
        page.list.add(replays);
    }
}

function refusedFolder(path) {
    return {
        state: PERMISSION_REFUSED,
        path,
        name: path,
        decks: [],
        declaredBodyBytes: 0,
        unpackedBodyBytes: 0,
        declaredDecks: 0,
        clashed: false,
        shortened: null,
    };
}

function convert(items) {
    page.reading = null;
    page.stopped = false;
    page.note = items.length ? '' : 'nothingFound';
    if (items.length) {
        if (!running()) {
            page.batchStart = page.list.rows.length;
            page.batchStartedAt = performance.now();
        }
        page.total += items.length;
        page.names.enter(items.filter((item) => !item.folder));
        page.pool.convert(items);
    }
    showBatchState();
}

// The folder the user chooses, converted in place. The picker is asked for at once, while
// the click is still being handled.
async function convertInPlace() {
    let folder;
    try {
        folder = await window.showDirectoryPicker({ mode: 'readwrite' });
    } catch (error) {
        if (error.name !== 'AbortError') {
            page.note = 'folderRefused';
            showBatchState();
        }
        return;
    }
    if (!(await mayWrite(folder))) {
        addOwnRows([refusedFolder(`${folder.name}/`)]);
        return;
    }
    showFound(0);
    const { found, refused } = await walkInPlace(folder, showFound);
    addOwnRows(refused.map(({ path }) => refusedFolder(path)));
    convert(found);
}

// The rows already listed, and those being written, stay; the rest of the batch goes.
function stopBatch() {
    page.pool.stop();
    page.total = page.list.rows.length + page.list.waiting() + page.writing;
    page.stopped = true;
    showBatchState();
    byId('choose-files').focus();
}

function showFound(count) {
    page.reading = count;
    showBatchState();
}

// A deck file's bytes get a URL only when its link is used.
function prepareLink(link) {
    const replay = page.list.rows[Number(link.dataset.replay)];
    const deck = replay.decks[Number(link.dataset.deck) - 1];
    const url = URL.createObjectURL(new Blob([deck.text], { type: 'application/octet-stream' }));
    link.href = url;
    link.download = deck.savedName;
    setTimeout(() => URL.revokeObjectURL(url), URL_SECONDS * 1000);
}

function onLinkUsed(event) {
    const link = event.target.closest('a.save');
    if (link) {
        prepareLink(link);
    }
}

// The writable of the file the user chooses to save the zip as, where the browser offers its
// picker; null where it has none or will not show it now, CANCELLED when the user cancels.
// Asked for at once, while the click that asks for it is still being handled.
const CANCELLED = 'cancelled';

function chosenZipFile() {
    if (typeof window.showSaveFilePicker !== 'function') {
        return Promise.resolve(null);
    }
    return window
        .showSaveFilePicker({
            suggestedName: ZIP_NAME,
            types: [{ description: 'Zip', accept: { 'application/zip': ['.zip'] } }],
        })
        .then(
            (handle) => handle.createWritable(),
            (error) => (error.name === 'AbortError' ? CANCELLED : null),
        );
}

function saveBlob(blob) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = ZIP_NAME;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), URL_SECONDS * 1000);
}

// One zip at a time. Every byte it holds in the page (the texts' copies for its worker, the
// parts not yet written or made into the Blob) is counted in the budget while it is held.
async function downloadAll() {
    if (page.zip) {
        return;
    }
    const decks = offeredDecks();
    const chosen = chosenZipFile();
    page.zip = { done: 0, total: decks.length };
    showBatchState();
    let held = decks.reduce((sum, deck) => sum + deck.text.byteLength, 0);
    page.pool.hold(held);
    const parts = [];
    try {
        const writable = await chosen;
        if (writable === CANCELLED) {
            return;
        }
        await makeZip(
            decks,
            (done) => {
                page.zip.done = done;
                showBatchState();
            },
            async (part) => {
                page.pool.hold(part.length);
                held += part.length;
                if (writable) {
                    await writable.write(part);
                    page.pool.hold(-part.length);
                    held -= part.length;
                } else {
                    parts.push(part);
                }
            },
        );
        if (writable) {
            await writable.close();
        } else {
            saveBlob(new Blob(parts, { type: 'application/zip' }));
        }
    } catch (error) {
        showWarning(page.words.zipFailed + error.message);
    } finally {
        page.pool.hold(-held);
        page.zip = null;
        showBatchState();
    }
}

function clearList() {
    page.list.clear();
    page.claimedPaths.clear();
    page.names.clear();
    page.total = page.batchStart = 0;
    page.note = '';
    page.stopped = false;
    page.pool.clear();
    showBatchState();
    // The button is disabled now: focus goes to the first way of adding replays.
    byId('choose-files').focus();
}

// The page's own parts carry their language, and each row its own: a new language on an
// element above thousands of rows would have the browser look at every node under it.
// <html lang> follows too, for what reads the page as a whole; the rows' own tags stand.
function showWords(language) {
    page.words = WORDS[language];
    document.title = page.words.heading;
    document.documentElement.lang = page.words.tag;
    for (const node of /** @type {NodeListOf<HTMLElement>} */ (
        document.querySelectorAll('[data-lang]')
    )) {
        node.lang = page.words.tag;
    }
    for (const node of /** @type {NodeListOf<HTMLElement>} */ (
        document.querySelectorAll('[data-word]')
    )) {
        node.textContent = page.words[node.dataset.word];
    }
    /** @type {HTMLSelectElement} */ (byId('language')).value = language;
    if (page.list) {
        page.list.setWords(page.words);
    }
    showBatchState();
}

function keepLanguage(language) {
    try {
        localStorage.setItem(LANGUAGE_KEY, language);
    } catch {
        // Storage refused: the language is the browser's again next time.
    }
}

function keptLanguage() {
    try {
        const language = localStorage.getItem(LANGUAGE_KEY);
        return Object.hasOwn(WORDS, language) ? language : null;
    } catch {
        return null;
    }
}

function showWarning(text) {
    const warning = byId('warning');
    warning.textContent = text;
    warning.hidden = false;
}

function onFailure(message) {
    page.total = page.list.rows.length + page.list.waiting() + page.writing;
    showWarning(page.words.coreFailed + message);
    showBatchState();
}

function listen() {
    byId('language').addEventListener('change', (event) => {
        const { value } = /** @type {HTMLSelectElement} */ (event.target);
        keepLanguage(value);
        showWords(value);
    });
    byId('convert-in-place').addEventListener('click', convertInPlace);
    byId('convert-in-place').hidden = !canConvertInPlace();
    byId('stop').addEventListener('click', stopBatch);
    byId('problems-only').addEventListener('change', (event) =>
        byId('replays').classList.toggle(
            'problems-only',
            /** @type {HTMLInputElement} */ (event.target).checked,
        ),
    );
    byId('choose-files').addEventListener('click', () => byId('pick-files').click());
    byId('choose-folder').addEventListener('click', () => byId('pick-folder').click());
    /** @type {[string, (files: FileList) => object[]][]} */
    const pickers = [
        ['pick-files', pickedFiles],
        ['pick-folder', pickedFolder],
    ];
    for (const [id, gather] of pickers) {
        const picker = input(id);
        picker.addEventListener('change', () => {
            convert(gather(picker.files));
            picker.value = '';
        });
    }
    byId('download-all').addEventListener('click', downloadAll);
    byId('clear').addEventListener('click', clearList);
    const list = byId('replays');
    for (const type of ['click', 'auxclick', 'contextmenu']) {
        list.addEventListener(type, onLinkUsed);
    }

    // The whole page takes drops, so that a near miss never opens the file instead.
    const zone = byId('drop-zone');
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        zone.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
        if (!event.relatedTarget) {
            zone.classList.remove('dragging');
        }
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        zone.classList.remove('dragging');
        droppedFiles(event.dataTransfer, showFound).then(convert);
    });
}

// A newer build that waits is taken at once while the page has nothing listed, which a reload
// loses nothing of; otherwise the page says so and reloads into it when asked, never during
// a batch or a zip.
function offerUpdate(worker) {
    page.update = worker;
    byId('update').hidden = false;
    showBatchState();
}

function takeUpdate() {
    if (!page.updating) {
        page.updating = true;
        page.update.postMessage('take-over');
    }
}

function watchUpdates(registration) {
    const waited = (worker) => {
        if (worker.state === 'installed' && navigator.serviceWorker.controller) {
            offerUpdate(worker);
        }
    };
    if (registration.waiting) {
        waited(registration.waiting);
    }
    registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker.addEventListener('statechange', () => waited(worker));
    });
    navigator.serviceWorker.addEventListener('controllerchange', () => {
        if (page.updating) {
            window.location.reload();
        }
    });
}

// Files given by the system: opened with the installed page from the file manager, through
// the launch queue, or shared to it, through the service worker.
function fromHandles(handles) {
    return Promise.all(
        handles
            .filter((handle) => handle.kind === 'file')
            .map((handle) =>
                handle.getFile().then(
                    (file) => ({ file, path: file.name, name: file.name }),
                    () => ({ file: null, path: handle.name, name: handle.name }),
                ),
            ),
    );
}

function fromFiles(files) {
    return files.map((file) => ({ file, path: file.name, name: file.name }));
}

function takeLaunches() {
    if ('launchQueue' in window) {
        window.launchQueue.setConsumer((params) => {
            fromHandles(Array.from(params.files || [])).then((items) => {
                if (items.length) {
                    convert(items);
                }
            });
        });
    }
}

function takeShared() {
    const url = new URL(window.location.href);
    if (!url.searchParams.has('shared') || !('serviceWorker' in navigator)) {
        return;
    }
    // A reload asks no more.
    window.history.replaceState(null, '', url.pathname);
    navigator.serviceWorker.addEventListener('message', (event) => {
        if (event.data && event.data.type === 'shared') {
            const items = fromFiles(Array.from(event.data.files));
            if (items.length) {
                convert(items);
            }
        }
    });
    navigator.serviceWorker.ready.then((registration) => registration.active.postMessage('shared'));
}

function keepOffline() {
    if (!('serviceWorker' in navigator)) {
        return;
    }
    byId('update-reload').addEventListener('click', () => {
        if (page.update && !running() && !page.zip) {
            takeUpdate();
        }
    });
    navigator.serviceWorker
        .register('service_worker.js')
        .then((registration) => {
            watchUpdates(registration);
            return navigator.serviceWorker.ready;
        })
        .then(
            () => {
                document.body.dataset.offline = 'ready';
            },
            () => {
                document.body.dataset.offline = 'unavailable';
            },
        );
}

function start() {
    const language =
        keptLanguage() || preferredLanguage(navigator.languages || [navigator.language]);
    page.list = createReplayList(byId('replays'), WORDS[language], rowsAdded);
    showWords(language);
    if (typeof WebAssembly !== 'object' || typeof Worker !== 'function') {
        showWarning(page.words.noWasm);
        for (const control of /** @type {NodeListOf<HTMLButtonElement>} */ (
            document.querySelectorAll('#drop-zone button')
        )) {
            control.disabled = true;
        }
        return;
    }
    const budget = memoryBudget(navigator.deviceMemory);
    const size = poolSize(navigator.hardwareConcurrency, budget);
    document.body.dataset.memoryBudget = String(budget);
    document.body.dataset.workers = String(size);
    page.pool = createPool({
        size,
        budget,
        onReady: () => {
            document.body.dataset.core = 'ready';
        },
        onResults: receiveResults,
        onFailure,
    });
    listen();
    keepOffline();
    takeLaunches();
    takeShared();
}

start();
