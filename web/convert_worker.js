// One of the page's workers, a module worker: converts the replays the pool hands it, in the
// order given, within the memory the pool allows it, and posts their results back a few at a
// time. A replay that needs more than that allowance goes back to the pool, which runs it when
// the budget has room.
import { createConverter } from './page_converter.js';
import { CONVERTED, TOO_LARGE, UNREADABLE, WRITE_FAILED } from './outcome_words.js';

const MIB = 1024 * 1024;
// Larger files are not read at all: no replay comes near it, and the copy into the core's
// memory would take as much again. It is the page's body limit too.
const FILE_SIZE_CAP = 256 * MIB;
const BODY_LIMIT = FILE_SIZE_CAP;
// A probe's limit: only the first bytes of any body larger than the probe are unpacked.
const PROBE_LIMIT = 0;
// The codes listed for a deck; a crafted deck may hold millions.
const LISTED_CODES = 1000;
// What the lists of codes posted beside the texts take at most: a code and its count each.
const CODE_LISTS_BYTES = 4 * 2 * LISTED_CODES * 8;
const RESULTS_PER_POST = 16;
// Each read waits on the browser's file thread: reads run ahead of the conversion, a few at
// once, so that their waits overlap. Bounded in number and in bytes held.
const READS_AHEAD = 8;
const BYTES_AHEAD = 8 * MIB;

const converterPromise = createConverter();
const jobs = [];
const reads = [];
let limit = 0;
let running = false;

converterPromise.then(
    (converter) => self.postMessage({ type: 'ready', memory: converter.memoryBytes() }),
    (error) => self.postMessage({ type: 'failed', message: String(error) }));

// A file to read: there is one, and it is within the cap.
function isReadable(job) {
    return job.file !== null && job.file.size <= FILE_SIZE_CAP;
}

function readSize(job) {
    return isReadable(job) ? job.file.size : 0;
}

// A file's bytes, or null when there is none to read or the browser cannot read it.
function readFile(job) {
    if (!isReadable(job)) {
        return Promise.resolve(null);
    }
    return job.file.arrayBuffer().then((buffer) => new Uint8Array(buffer), () => null);
}

// Starts the reads of the jobs ahead: the next one always, more within the bounds.
function readAhead() {
    let bytes = 0;
    for (let i = 0; i < reads.length; i++) {
        bytes += readSize(jobs[i]);
    }
    while (reads.length < jobs.length &&
           (reads.length === 0 || (reads.length < READS_AHEAD && bytes < BYTES_AHEAD))) {
        const job = jobs[reads.length];
        reads.push(readFile(job));
        bytes += readSize(job);
    }
}

// `tooLarge` says why a replay is too large: 'file' (over the cap, not read), 'body-limit'
// (its body is over the page's limit), 'budget' (over what the memory budget allows) or
// 'memory' (no memory could be had within them); `limit` is the cap or limit in bytes.
function emptyResult(index, state) {
    return { index, state, tooLarge: null, limit: 0, declaredBodySize: 0, producedBodySize: 0,
        declaredDeckCount: 0, decks: [] };
}

function tooLargeResult(index, why, declaredBodySize) {
    return { ...emptyResult(index, TOO_LARGE), tooLarge: why, limit: FILE_SIZE_CAP,
        declaredBodySize };
}

// The result of one replay read by the core. A deck whose text could not be made fails the
// replay's writing: a whole replay is then write-failed, a damaged or short one keeps its word.
function resultOf(index, read, mode) {
    if (!read) {
        return tooLargeResult(index, 'memory', 0);
    }
    const result = { ...emptyResult(index, read.outcome), declaredBodySize: read.declaredBodySize,
        producedBodySize: read.producedBodySize, declaredDeckCount: read.declaredDeckCount,
        decks: read.decks };
    if (read.outcome === TOO_LARGE) {
        result.tooLarge = !read.overBodyLimit ? 'memory' : mode === 'probe' ? 'budget' : 'body-limit';
        result.limit = BODY_LIMIT;
    }
    if (read.outcome === CONVERTED && read.decks.some((deck) => !deck.text)) {
        result.state = WRITE_FAILED;
    }
    return result;
}

// Converts `job`'s bytes, or hands the job back to the pool with what it needs when that is
// more than this worker may take now. A job the pool placed here is run as placed.
function convertJob(converter, job, bytes) {
    if (job.file !== null && !isReadable(job)) {
        return tooLargeResult(job.index, 'file', 0);
    }
    if (bytes === null) {
        return emptyResult(job.index, UNREADABLE);
    }
    const mode = job.mode || 'body';
    const maxBodySize = mode === 'probe' ? PROBE_LIMIT : BODY_LIMIT;
    const need = converter.replayNeed(bytes, { maxBodySize }) + CODE_LISTS_BYTES;
    if (!job.placed && converter.memoryBytes() + need > limit) {
        return { index: job.index, deferred: {
            bodyNeed: need,
            probeNeed: converter.replayNeed(bytes, { maxBodySize: PROBE_LIMIT }) + CODE_LISTS_BYTES,
            declaredBodySize: converter.declaredBodySize(bytes),
        } };
    }
    const read = converter.readReplay(bytes, { maxBodySize, listedCodes: LISTED_CODES });
    return resultOf(job.index, read, mode);
}

function transfersOf(results) {
    const transfers = [];
    for (const result of results) {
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
    self.postMessage({ type: 'results', memory: converter.memoryBytes(), results },
        transfersOf(results));
}

async function run() {
    running = true;
    const converter = await converterPromise;
    let results = [];
    while (jobs.length) {
        readAhead();
        const bytes = await reads[0];
        const job = jobs.shift();
        reads.shift();
        results.push(convertJob(converter, job, bytes));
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
