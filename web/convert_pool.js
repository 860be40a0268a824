// The page's pool of workers: reads the replays given, in order and a bounded way ahead, hands
// their bytes to the workers, keeps every worker, the bytes read (from the first chunk of
// each) and the decks posted to the page within one memory budget, and gives the results
// back in the order given. WebAssembly
// memory never shrinks, so a worker's memory is what it has grown to: one grown past its share
// of the budget is replaced by a fresh one.
import { DEFAULT_MAX_BODY_SIZE } from '../wasm/core_constants.js';
import { OVER_CAP, fileBytes } from './file_bytes.js';
import { TOO_LARGE } from './outcome_words.js';

const MIB = 1024 * 1024;
// A file is read no further than this: no replay comes near it, and the copy into the core's
// memory would take as much again.
const FILE_SIZE_CAP = DEFAULT_MAX_BODY_SIZE;
// What a worker may grow by, beyond its memory, for the replays it has in hand: enough for
// any ordinary replay. A replay that needs more waits for room of its own.
const STANDING_GRANT = 16 * MIB;
// A fresh worker's memory until one has said what it is.
const FRESH_MEMORY = 16 * MIB;
// Replays handed over together, and how few a worker may have in hand before it gets more.
const JOBS_PER_POST = 16;
const LOW_WATER = 16;
// Each read waits on the browser's file thread: reads run ahead of the workers, many at once,
// so that their waits overlap; bounded in number and in bytes held. (With 24 at once, 5,000
// small replays took half as long again; with 128, no less than with 64.)
// A read that needs more than its first chunks waits for room for the whole file: within
// BYTES_AHEAD and the budget, or, when nothing else is held but other reads' first chunks,
// alone.
const READS_AHEAD = 64;
const BYTES_AHEAD = 32 * MIB;
// Reads finish in any order, and a replay read is handed to a worker at once, whether or not
// those before it are: so one slow file holds up no other. Reads run no further than this
// past the first replay whose result is still to come, which bounds the results held back.
const ORDER_WINDOW = 4 * READS_AHEAD;

function postedBytes(result) {
    let bytes = 0;
    for (const deck of result.decks || []) {
        bytes += deck.main.pairs.byteLength + deck.extra.pairs.byteLength;
        bytes += deck.text ? deck.text.byteLength : 0;
    }
    return bytes;
}

// createPool({ size, budget, onReady, onResults, onFailure }): `onReady()` once every worker
// first has its core; `onResults([{ item, result }])` gets the results in the order their
// items were given; `onFailure(message)` when a worker cannot run.
// Gives { convert(items), release(result), hold(bytes), clear(), stop() }: `release` gives
// back to the budget what a result the page let go held, `hold` counts bytes the page holds
// beside the results (fewer when negative), `clear` gives back what the results held, `stop`
// drops every replay whose result is not given back yet, with the workers converting them.
export function createPool({ size, budget, onReady, onResults, onFailure }) {
    const share = Math.floor(budget / size);
    const workers = [];
    const items = new Map(); // index -> item, until its result is given back
    const done = new Map(); // index -> result, until those before it are done too
    const pending = []; // jobs whose reads have not started, in order
    const read = []; // jobs read and not yet handed to a worker
    const waiting = []; // jobs handed back for room of their own, in order, with their bytes
    let nextIndex = 0;
    let nextResult = 0;
    let reading = 0; // reads started and not finished
    let bytesHeld = 0; // bytes read, or being read, and not yet handed to a worker
    let firstChunks = 0; // those of reads that have had no room for their whole file yet
    const asking = []; // reads waiting for room for their whole file, in order
    let posted = 0;
    let freshMemory = FRESH_MEMORY;
    let failure = null;
    let announced = false;
    let epoch = 0; // a stop starts a new one: reads of an older one are let go when done

    const claimOf = (w) => Math.max(w.limit, w.memory);
    const inHand = (w) => w.given - w.returned;
    const used = () => workers.reduce((sum, w) => sum + claimOf(w), posted + bytesHeld);

    function start(w) {
        w.worker = new Worker('convert_worker.js', { type: 'module' });
        w.ready = false;
        w.memory = freshMemory;
        w.limit = freshMemory;
        w.given = 0;
        w.returned = 0;
        w.worker.addEventListener('message', (event) => receive(w, event.data));
        w.worker.addEventListener('error', (event) => fail(event.message));
    }

    function replace(w) {
        w.worker.terminate();
        start(w);
    }

    // No replay can be converted then: none is waited for.
    function fail(message) {
        if (failure === null) {
            failure = message;
            pending.length = 0;
            read.length = 0;
            waiting.length = 0;
            asking.length = 0;
            onFailure(message);
        }
    }

    function startRead(job) {
        if (job.file === null) {
            read.push(job);
            return;
        }
        reading++;
        const started = epoch;
        job.held = 0;
        job.roomy = false;
        const hold = {
            count(bytes) {
                if (started !== epoch) {
                    return;
                }
                job.held += bytes;
                bytesHeld += bytes;
                firstChunks += job.roomy ? 0 : bytes;
            },
            room: (bytes) =>
                new Promise((resolve) => {
                    // A read of before a stop is left waiting, and so goes no further.
                    if (started !== epoch) {
                        return;
                    }
                    const later = asking.findIndex((ask) => ask.job.index > job.index);
                    asking.splice(later === -1 ? asking.length : later, 0, { job, bytes, resolve });
                    giveRoom();
                }),
        };
        fileBytes(job.file, FILE_SIZE_CAP, hold).then((bytes) => {
            if (started !== epoch) {
                return;
            }
            reading--;
            job.overCap = bytes === OVER_CAP;
            job.bytes = bytes instanceof Uint8Array ? bytes : null;
            hold.count(-job.held);
            bytesHeld += job.bytes ? job.bytes.byteLength : 0;
            if (failure === null) {
                read.push(job);
                dispatch();
            }
        });
    }

    // Gives the first read asking its room for the whole file, when there is room.
    function giveRoom() {
        while (asking.length) {
            const { job, bytes, resolve } = asking[0];
            const others = bytesHeld - firstChunks;
            const fits = others + bytes <= BYTES_AHEAD && used() + bytes <= budget;
            if (!fits && others > 0) {
                return;
            }
            asking.shift();
            firstChunks -= job.held;
            job.roomy = true;
            job.held += bytes;
            bytesHeld += bytes;
            resolve();
        }
    }

    // Starts the reads of the jobs ahead: the next one whenever none is read or being read,
    // more within the bounds.
    function readAhead() {
        while (pending.length) {
            const held = reading + read.length;
            if (
                held > 0 &&
                (held >= READS_AHEAD ||
                    bytesHeld >= BYTES_AHEAD ||
                    pending[0].index >= nextResult + ORDER_WINDOW)
            ) {
                break;
            }
            startRead(pending.shift());
        }
    }

    function hand(w, jobs, limit) {
        w.limit = limit;
        w.given += jobs.length;
        const transfers = [];
        for (const job of jobs) {
            if (job.bytes) {
                transfers.push(job.bytes.buffer);
            }
        }
        w.worker.postMessage({ limit, jobs }, transfers);
    }

    // Read jobs, at most `count`, out of `read` and its bounds.
    function takeRead(count) {
        const jobs = read.splice(0, count);
        for (const job of jobs) {
            bytesHeld -= job.bytes ? job.bytes.byteLength : 0;
        }
        return jobs.map((job) => ({ index: job.index, bytes: job.bytes, overCap: job.overCap }));
    }

    function giveBack() {
        const ready = [];
        while (done.has(nextResult)) {
            ready.push({ item: items.get(nextResult), result: done.get(nextResult) });
            done.delete(nextResult);
            items.delete(nextResult);
            nextResult++;
        }
        if (ready.length) {
            onResults(ready);
        }
    }

    // A replay handed back waits, and no other is handed out, until it has room: on an idle
    // worker, replaced first if a fresh one would make the room. One that could not have room
    // even with every worker fresh is read with only a probe of its body, or is too large.
    function placeWaiting() {
        while (waiting.length) {
            const job = waiting[0];
            // Its bytes are part of its need: the rest of what is held is not.
            const others = bytesHeld - job.bytes.byteLength;
            const ceiling = budget - posted - others - size * freshMemory;
            const mode =
                job.needs.bodyNeed <= ceiling
                    ? 'body'
                    : job.needs.probeNeed <= ceiling
                      ? 'probe'
                      : null;
            if (!mode) {
                waiting.shift();
                bytesHeld -= job.bytes.byteLength;
                done.set(job.index, {
                    index: job.index,
                    state: TOO_LARGE,
                    tooLarge: 'budget',
                    limit: budget,
                    declaredBodyBytes: job.needs.declaredBodyBytes,
                    unpackedBodyBytes: 0,
                    declaredDecks: 0,
                    decks: [],
                });
                continue;
            }
            const need = mode === 'body' ? job.needs.bodyNeed : job.needs.probeNeed;
            const idle = workers.filter((w) => w.ready && inHand(w) === 0);
            const room = idle.find(
                (w) => used() - job.bytes.byteLength - claimOf(w) + w.memory + need <= budget,
            );
            if (room) {
                waiting.shift();
                bytesHeld -= job.bytes.byteLength;
                hand(
                    room,
                    [{ index: job.index, bytes: job.bytes, mode, placed: true }],
                    room.memory + need,
                );
                continue;
            }
            const grown = idle
                .filter((w) => w.memory > freshMemory)
                .sort((a, b) => b.memory - a.memory)[0];
            if (grown) {
                replace(grown);
            }
            return;
        }
    }

    function dispatch() {
        readAhead();
        placeWaiting();
        if (waiting.length) {
            return;
        }
        // The worker with the fewest in hand gets the next, so that all of them end together.
        while (read.length) {
            const w = workers.reduce(
                (best, other) =>
                    inHand(other) < LOW_WATER && (!best || inHand(other) < inHand(best))
                        ? other
                        : best,
                null,
            );
            if (!w) {
                break;
            }
            const room = budget - (used() - claimOf(w));
            const limit = Math.max(w.memory, Math.min(w.memory + STANDING_GRANT, room));
            hand(w, takeRead(JOBS_PER_POST), limit);
        }
        readAhead();
        giveRoom();
    }

    function receive(w, message) {
        if (message.type === 'failed') {
            fail(message.message);
            return;
        }
        w.memory = message.memory;
        if (message.type === 'ready') {
            w.ready = true;
            freshMemory = message.memory;
            if (!announced && workers.every((other) => other.ready)) {
                announced = true;
                onReady();
            }
        } else {
            w.returned += message.results.length;
            for (const result of message.results) {
                if (result.deferred) {
                    bytesHeld += result.bytes.byteLength;
                    const job = {
                        index: result.index,
                        bytes: result.bytes,
                        needs: result.deferred,
                    };
                    const later = waiting.findIndex((j) => j.index > job.index);
                    waiting.splice(later === -1 ? waiting.length : later, 0, job);
                } else {
                    if (result.tooLarge === 'budget') {
                        result.limit = budget;
                    }
                    posted += postedBytes(result);
                    done.set(result.index, result);
                }
            }
            if (inHand(w) === 0) {
                w.limit = w.memory;
                if (w.memory > share) {
                    replace(w);
                }
            }
        }
        if (failure === null) {
            // The results given back first move the window of reads on.
            giveBack();
            dispatch();
        }
    }

    for (let i = 0; i < size; i++) {
        const w = {};
        start(w);
        workers.push(w);
    }

    return {
        convert(newItems) {
            if (failure !== null) {
                onFailure(failure);
                return;
            }
            for (const item of newItems) {
                items.set(nextIndex, item);
                pending.push({ index: nextIndex, file: item.file, bytes: null, overCap: false });
                nextIndex++;
            }
            dispatch();
        },
        release(result) {
            posted -= postedBytes(result);
        },
        hold(bytes) {
            posted += bytes;
            if (failure === null && bytes < 0) {
                dispatch();
            }
        },
        clear() {
            posted = 0;
        },
        stop() {
            epoch++;
            for (const w of workers) {
                replace(w);
            }
            items.clear();
            for (const result of done.values()) {
                posted -= postedBytes(result);
            }
            done.clear();
            pending.length = 0;
            read.length = 0;
            waiting.length = 0;
            asking.length = 0;
            nextResult = nextIndex;
            reading = 0;
            bytesHeld = 0;
            firstChunks = 0;
        },
    };
}
