// One of the page's workers, a module worker: converts the replays the pool hands it (their
// bytes, read by the page), in the order given, within the memory the pool allows it, and
// posts their results back a few at a time. A replay that needs more than that allowance goes
// back to the pool with its bytes, and the pool runs it when the budget has room.
import { DEFAULT_MAX_BODY_SIZE } from '../wasm/core_constants.js';
import { deckFileName, startCore } from '../wasm/converter.js';
import { TOO_LARGE, UNREADABLE } from './outcome_words.js';
import { pageTooLarge } from './page_too_large.js';

// The page's body limit, its file cap: a body declared over it is not reserved.
const BODY_LIMIT = DEFAULT_MAX_BODY_SIZE;
// A probe's limit: only the first bytes of any body larger than the probe are unpacked.
const PROBE_LIMIT = 0;
// The codes listed for a deck; a crafted deck may hold millions.
const LISTED_CODES = 1000;
// What the lists of codes posted beside the texts take at most: a code and its count each.
const CODE_LISTS_BYTES = 4 * 2 * LISTED_CODES * 8;
const RESULTS_PER_POST = 16;

// The core's own way of loading its wasm, from beside its glue, serves here.
const converterPromise = startCore({}, async () => ({}));
const jobs = [];
let limit = 0;
let running = false;

converterPromise.then(
    (converter) => self.postMessage({ type: 'ready', memory: converter.memoryBytes() }),
    (error) => self.postMessage({ type: 'failed', message: String(error) }),
);

// `tooLarge` says why a replay is too large: 'file' (over the cap, not read), 'body-limit'
// (its body is over the page's limit), 'deck-limit' (its decks' text is over the core's cap),
// 'budget' (over what the memory budget allows) or 'memory' (no memory could be had within
// them); `limit` is the cap or limit in bytes.
function emptyResult(index, state) {
    return {
        index,
        state,
        tooLarge: null,
        limit: 0,
        declaredBodyBytes: 0,
        unpackedBodyBytes: 0,
        declaredDecks: 0,
        decks: [],
        empty: false,
    };
}

function tooLargeResult(index, why, declaredBodyBytes) {
    return {
        ...emptyResult(index, TOO_LARGE),
        tooLarge: why,
        limit: BODY_LIMIT,
        declaredBodyBytes,
    };
}

// The codes of a deck as the page lists them: each code once, in the order it first appears,
// with how often it appears; no more than LISTED_CODES codes, so that a crafted deck of
// millions gives a short list (`total` says how many there are).
function codeList(codes) {
    const positions = new Map();
    const pairs = [];
    for (const code of codes) {
        const position = positions.get(code);
        if (position !== undefined) {
            pairs[position + 1]++;
        } else if (positions.size < LISTED_CODES) {
            positions.set(code, pairs.length);
            pairs.push(code, 1);
        }
    }
    return { total: codes.length, pairs: Uint32Array.from(pairs) };
}

// The result of one replay read by the core, whose outcome already says write-failed when a
// whole replay's deck text could not be made. A file that got no memory at all has no sizes.
function resultOf(index, read, mode, maxBodySize, maxDeckSize) {
    if (read.declaredBodyBytes === null) {
        return tooLargeResult(index, 'memory', 0);
    }
    const result = {
        ...emptyResult(index, read.outcome),
        declaredBodyBytes: read.declaredBodyBytes,
        unpackedBodyBytes: read.unpackedBodyBytes,
        declaredDecks: read.declaredDecks,
        decks: read.decks.map((deck) => ({
            number: deck.number,
            suffix: deckFileName('', deck.number),
            main: codeList(deck.main),
            extra: codeList(deck.extra),
            text: deck.text,
        })),
    };
    if (read.outcome === TOO_LARGE) {
        result.tooLarge = pageTooLarge(read.tooLarge, read.declaredBodyBytes > maxBodySize, mode);
        result.limit = read.tooLarge === 'deck-limit' ? maxDeckSize : BODY_LIMIT;
    }
    return result;
}

// Converts a job's bytes, or hands the job back to the pool with what it needs when that is
// more than this worker may take now. A job the pool placed here is run as placed.
function convertJob(converter, job) {
    if (job.overCap) {
        return tooLargeResult(job.index, 'file', 0);
    }
    if (job.bytes === null) {
        return emptyResult(job.index, UNREADABLE);
    }
    const mode = job.mode || 'body';
    const maxBodySize = mode === 'probe' ? PROBE_LIMIT : BODY_LIMIT;
    const need = converter.replayNeed(job.bytes, { maxBodySize }) + CODE_LISTS_BYTES;
    if (!job.placed && converter.memoryBytes() + need > limit) {
        return {
            index: job.index,
            bytes: job.bytes,
            deferred: {
                bodyNeed: need,
                probeNeed:
                    converter.replayNeed(job.bytes, { maxBodySize: PROBE_LIMIT }) +
                    CODE_LISTS_BYTES,
                declaredBodyBytes: converter.declaredBodyBytes(job.bytes),
            },
        };
    }
    const result = resultOf(
        job.index,
        converter.readReplay(job.bytes, { maxBodySize }),
        mode,
        maxBodySize,
        converter.defaultMaxDeckSize,
    );
    result.empty = job.bytes.byteLength === 0;
    return result;
}

function transfersOf(results) {
    const transfers = [];
    for (const result of results) {
        if (result.deferred) {
            transfers.push(result.bytes.buffer);
        }
        for (const deck of result.decks || []) {
            transfers.push(deck.main.pairs.buffer, deck.extra.pairs.buffer);
            if (deck.text) {
                transfers.push(deck.text.buffer);
            }
        }
    }
    return transfers;
}

function post(converter, results) {
    self.postMessage(
        { type: 'results', memory: converter.memoryBytes(), results },
        transfersOf(results),
    );
}

async function run() {
    running = true;
    const converter = await converterPromise;
    let results = [];
    while (jobs.length) {
        results.push(convertJob(converter, jobs.shift()));
        if (results.length === RESULTS_PER_POST || !jobs.length) {
            post(converter, results);
            results = [];
        }
    }
    running = false;
}

self.onmessage = (event) => {
    const message = event.data;
    limit = message.limit;
    jobs.push(...message.jobs);
    if (!running) {
        run().catch((error) => self.postMessage({ type: 'failed', message: String(error) }));
    }
};
