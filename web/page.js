// The page: takes replays from drops and pickers, has the worker convert them, and lists
// each with its decks; offers each deck file for saving, and all of them as one zip.
import { zipSync } from './fflate.js';
import { droppedFiles, pickedFiles, pickedFolder } from './dropped_files.js';
import { NAME_CLASH } from './outcome_words.js';
import { WORDS, preferredLanguage } from './page_words.js';
import { replayRow } from './replay_rows.js';

const ZIP_NAME = 'pelmora-decks.zip';

const page = {
    words: WORDS.en,
    worker: null,
    results: [],
    claimedPaths: new Set(), // replays whose deck files are offered, by path
    total: 0,
    done: 0,
    nextBatch: 1,
};

function byId(id) {
    return document.getElementById(id);
}

function offeredDecks() {
    const decks = [];
    for (const result of page.results) {
        for (const deck of result.decks) {
            if (deck.url) {
                decks.push({ result, deck });
            }
        }
    }
    return decks;
}

// Deck files are named after the replay, so a second replay of the same path would offer
// files of the same names: it is a name clash, as for the command.
function offerDecks(result) {
    const offers = result.decks.some((deck) => deck.text);
    if (!offers) {
        return;
    }
    if (page.claimedPaths.has(result.path)) {
        result.state = NAME_CLASH;
        return;
    }
    page.claimedPaths.add(result.path);
    for (const deck of result.decks) {
        if (deck.text) {
            deck.fileName = result.name + deck.suffix;
            deck.zipPath = result.path + deck.suffix;
            deck.url = URL.createObjectURL(new Blob([deck.text], { type: 'application/octet-stream' }));
        }
    }
}

function showBatchState() {
    const progress = byId('progress');
    const text = byId('progress-text');
    const running = page.done < page.total;
    progress.hidden = !running;
    byId('batch').setAttribute('aria-busy', String(running));
    if (running) {
        progress.max = page.total;
        progress.value = page.done;
        text.textContent = page.words.progress(page.done, page.total);
    } else {
        text.textContent = page.results.length
            ? page.words.summary(page.results.length, offeredDecks().length)
            : '';
    }
    byId('download-all').disabled = running || offeredDecks().length === 0;
    byId('clear').disabled = running || page.results.length === 0;
}

function receiveReplays(replays) {
    const rows = document.createDocumentFragment();
    for (const result of replays) {
        offerDecks(result);
        page.results.push(result);
        rows.append(replayRow(result, page.words));
    }
    byId('replays').append(rows);
    page.done += replays.length;
}

function onWorkerMessage(event) {
    const message = event.data;
    if (message.type === 'ready') {
        // From here on nothing more is fetched: the page works with the network gone.
        document.body.dataset.core = 'ready';
    } else if (message.type === 'replays') {
        receiveReplays(message.replays);
    } else if (message.type === 'done') {
        byId('batch').dataset.lastBatchMilliseconds = message.milliseconds.toFixed(1);
    } else if (message.type === 'failed') {
        // No batch can be converted then: none is waited for.
        page.done = page.total;
        showWarning(page.words.coreFailed + message.message);
    }
    showBatchState();
}

function convert(items) {
    if (!items.length) {
        return;
    }
    page.total += items.length;
    showBatchState();
    page.worker.postMessage({ batch: page.nextBatch++, items });
}

function downloadAll() {
    const entries = {};
    for (const { deck } of offeredDecks()) {
        entries[deck.zipPath] = deck.text;
    }
    const zip = new Blob([zipSync(entries)], { type: 'application/zip' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(zip);
    link.download = ZIP_NAME;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

function clearList() {
    for (const { deck } of offeredDecks()) {
        URL.revokeObjectURL(deck.url);
    }
    page.results = [];
    page.claimedPaths.clear();
    page.total = page.done = 0;
    byId('replays').replaceChildren();
    showBatchState();
}

function showWords(language) {
    page.words = WORDS[language];
    document.documentElement.lang = language === 'zh' ? 'zh-Hans' : 'en';
    document.title = page.words.heading;
    for (const node of document.querySelectorAll('[data-word]')) {
        node.textContent = page.words[node.dataset.word];
    }
    byId('language').value = language;
    byId('replays').replaceChildren(...page.results.map((r) => replayRow(r, page.words)));
    showBatchState();
}

function showWarning(text) {
    const warning = byId('warning');
    warning.textContent = text;
    warning.hidden = false;
}

function listen() {
    byId('language').addEventListener('change', (event) => showWords(event.target.value));
    byId('choose-files').addEventListener('click', () => byId('pick-files').click());
    byId('choose-folder').addEventListener('click', () => byId('pick-folder').click());
    for (const [id, gather] of [['pick-files', pickedFiles], ['pick-folder', pickedFolder]]) {
        const input = byId(id);
        input.addEventListener('change', () => {
            convert(gather(input.files));
            input.value = '';
        });
    }
    byId('download-all').addEventListener('click', downloadAll);
    byId('clear').addEventListener('click', clearList);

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
        droppedFiles(event.dataTransfer).then(convert);
    });
}

function start() {
    showWords(preferredLanguage(navigator.languages || [navigator.language]));
    if (typeof WebAssembly !== 'object' || typeof Worker !== 'function') {
        showWarning(page.words.noWasm);
        for (const control of document.querySelectorAll('#drop-zone button')) {
            control.disabled = true;
        }
        return;
    }
    page.worker = new Worker('convert_worker.js', { type: 'module' });
    page.worker.addEventListener('message', onWorkerMessage);
    page.worker.addEventListener('error', (event) => showWarning(page.words.coreFailed + event.message));
    listen();
}

start();
