// A pool of converters in workers, so that no replay blocks the caller's thread: calls wait in
// order for a free worker; one that runs past the time limit is rejected with the code
// 'timeout', and its worker is ended and replaced while the others go on. The core is compiled
// once, here, and every worker is given the compiled module.
import {
    checkByteCount,
    checkOptions,
    checkReadOptions,
    compileCore,
    coreFile,
    replayBytes,
} from '../wasm/converter.js';
import {
    DEFAULT_PACKAGE_MAX_MEMORY,
    DEFAULT_PACKAGE_POOL_WORKERS,
    DEFAULT_PACKAGE_TIME_LIMIT,
} from '../wasm/core_constants.js';

const WHERE = 'createConverterPool';
const MIB = 1024 * 1024;
// A worker's memory starts at 16 MiB and may not pass 2 GiB (converter.js).
const MIN_MEMORY = 16 * MIB;
const MAX_MEMORY = 2048 * MIB;
const MAX_WORKERS = 64;
const MAX_TIME_LIMIT = 2 ** 31 - 1;

function poolError(message, code) {
    return Object.assign(new Error(message), { code });
}

// `platform` gives the entry's way to the core file, its workers and the processors' count.
// `startWorker(start)` starts a worker that builds its converter from the message `start`.
export async function startPool(options, { entry, startWorker, processors }) {
    const {
        size = Math.min(DEFAULT_PACKAGE_POOL_WORKERS, Math.max(1, processors)),
        maxMemory = DEFAULT_PACKAGE_MAX_MEMORY,
        timeLimit = DEFAULT_PACKAGE_TIME_LIMIT,
        wasm,
    } = checkOptions(options, ['size', 'maxMemory', 'timeLimit', 'wasm'], WHERE);
    if (!Number.isInteger(size) || size < 1 || size > MAX_WORKERS) {
        throw new TypeError(
            `${WHERE}: size must be a whole number of workers from 1 to ` + `${MAX_WORKERS}`,
        );
    }
    checkByteCount(maxMemory, MIN_MEMORY, MAX_MEMORY, `${WHERE}: maxMemory`);
    if (!Number.isInteger(timeLimit) || timeLimit < 1 || timeLimit > MAX_TIME_LIMIT) {
        throw new TypeError(
            `${WHERE}: timeLimit must be a whole number of milliseconds from ` +
                `1 to ${MAX_TIME_LIMIT}`,
        );
    }
    const core = await compileCore(await coreFile(wasm, entry, WHERE), WHERE);
    const start = { type: 'start', maxMemory, file: core.file, source: core.source };

    // Calls not yet given to a worker, in order; workers with a converter and no call.
    const queue = [];
    const idle = [];
    let nextId = 1;
    let closed = false;
    // Why the last worker that could not start could not, for the calls left with none.
    let startFailure = null;
    let started;
    const firstReady = new Promise((resolve, reject) => {
        started = { resolve, reject, done: false };
    });

    function spawn() {
        const worker = { port: null, call: null, timer: null, ready: false, ended: false };
        worker.port = startWorker(start);
        worker.port.listen(
            (message) => {
                if (worker.ended) {
                    return;
                }
                if (message.type === 'ready') {
                    worker.ready = true;
                    if (!started.done) {
                        started.done = true;
                        started.resolve();
                    }
                    next(worker);
                } else if (message.type === 'failed') {
                    startFailed(worker, new Error(message.message));
                } else {
                    settle(worker, message);
                }
            },
            (error) => {
                if (worker.ended || closed) {
                    return;
                }
                if (worker.ready) {
                    fail(worker, error);
                } else {
                    startFailed(worker, error);
                }
            },
        );
        return worker;
    }

    function end(worker) {
        worker.ended = true;
        clearTimeout(worker.timer);
        const at = idle.indexOf(worker);
        if (at !== -1) {
            idle.splice(at, 1);
        }
        return worker.port.end();
    }

    // Before the pool is given, a worker that cannot start rejects it; after, the pool goes on
    // with the others, and the calls fail only when no worker is left.
    function startFailed(worker, error) {
        end(worker);
        startFailure = error;
        if (!started.done) {
            started.done = true;
            started.reject(error);
            return;
        }
        if (workers.every((each) => each.ended)) {
            for (const call of queue.splice(0)) {
                call.reject(
                    poolError(`readReplay: no worker could start: ${error.message}`, 'failed'),
                );
            }
        }
    }

    // The next call for a worker that has none, or the worker waits.
    function next(worker) {
        const call = queue.shift();
        if (call === undefined) {
            idle.push(worker);
            return;
        }
        worker.call = call;
        worker.timer = setTimeout(() => timeOut(worker), timeLimit);
        worker.port.post({ id: call.id, bytes: call.bytes, options: call.options }, [
            call.bytes.buffer,
        ]);
        call.bytes = null;
    }

    function settle(worker, { id, result, error }) {
        const call = worker.call;
        if (call === null || call.id !== id) {
            return;
        }
        clearTimeout(worker.timer);
        worker.call = null;
        if (error !== undefined) {
            call.reject(poolError(`readReplay: ${error}`, 'failed'));
        } else {
            call.resolve(result);
        }
        next(worker);
    }

    // The worker died under its call (out of memory, a crash): the call fails, the worker is
    // replaced.
    function fail(worker, error) {
        const call = worker.call;
        replace(worker);
        if (call) {
            call.reject(poolError(`readReplay: the worker failed: ${error.message}`, 'failed'));
        }
    }

    function replace(worker) {
        end(worker);
        workers[workers.indexOf(worker)] = spawn();
    }

    function timeOut(worker) {
        const call = worker.call;
        replace(worker);
        call.reject(
            poolError(
                `readReplay: the replay took more than the time limit of ` +
                    `${timeLimit} ms; its worker was ended`,
                'timeout',
            ),
        );
    }

    const workers = Array.from({ length: size }, spawn);
    try {
        await firstReady;
    } catch (error) {
        workers.forEach(end);
        throw error;
    }

    // The bytes are copied at once, so the caller may reuse its buffer.
    function readReplay(value, options) {
        try {
            if (closed) {
                throw poolError('readReplay: the pool is closed', 'closed');
            }
            const bytes = replayBytes(value, 'readReplay').slice();
            const checked = checkReadOptions(options, 'readReplay');
            return new Promise((resolve, reject) => {
                if (workers.every((worker) => worker.ended)) {
                    reject(
                        poolError(
                            `readReplay: no worker could start: ${startFailure.message}`,
                            'failed',
                        ),
                    );
                    return;
                }
                queue.push({ id: nextId++, bytes, options: { ...checked }, resolve, reject });
                const worker = idle.pop();
                if (worker !== undefined) {
                    next(worker);
                }
            });
        } catch (error) {
            return Promise.reject(error);
        }
    }

    // Ends the workers; calls not yet answered reject with the code 'closed'.
    async function close() {
        if (closed) {
            return;
        }
        closed = true;
        const unanswered = workers.map((worker) => worker.call).filter((call) => call !== null);
        const ending = workers.map(end);
        for (const call of unanswered.concat(queue.splice(0))) {
            call.reject(
                poolError('readReplay: the pool was closed before the replay was read', 'closed'),
            );
        }
        await Promise.all(ending);
    }

    return Object.freeze({ readReplay, close, size });
}
