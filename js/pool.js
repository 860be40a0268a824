// A pool of converters in workers, so that no replay blocks the caller's thread: calls wait in
// order for a free worker; one that runs past the time limit is rejected with the code
// 'timeout', and its worker is ended and replaced while the others go on.
import {
    checkByteCount,
    checkOptions,
    checkReadOptions,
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
    const core = await coreFile(wasm, entry, WHERE);

    const queue = [];
    const calls = new Map();
    let nextId = 1;
    let closed = false;

    // A worker, started: its converter ready, or the reason it could not be.
    function spawn() {
        const worker = { port: startWorker(), call: null, timer: null, ended: false };
        worker.ready = new Promise((resolve, reject) => {
            worker.port.listen(
                (message) => {
                    if (message.type === 'listening') {
                        worker.port.post({
                            type: 'start',
                            maxMemory,
                            file: core.file,
                            source: core.source,
                        });
                    } else if (message.type === 'ready') {
                        resolve();
                    } else if (message.type === 'failed') {
                        reject(new Error(message.message));
                    } else {
                        settle(worker, message);
                    }
                },
                (error) => {
                    reject(error);
                    fail(worker, error);
                },
            );
        });
        return worker;
    }

    function end(worker) {
        worker.ended = true;
        clearTimeout(worker.timer);
        worker.port.end();
    }

    function settle(worker, { id, result, error }) {
        const call = calls.get(id);
        if (!call || worker.call !== call) {
            return;
        }
        clearTimeout(worker.timer);
        calls.delete(id);
        worker.call = null;
        if (error !== undefined) {
            call.reject(poolError(`readReplay: ${error}`, 'failed'));
        } else {
            call.resolve(result);
        }
        pump();
    }

    // The worker died under its call (out of memory, a crash): the call fails, the worker is
    // replaced.
    function fail(worker, error) {
        if (worker.ended || closed) {
            return;
        }
        const call = worker.call;
        replace(worker);
        if (call) {
            calls.delete(call.id);
            call.reject(poolError(`readReplay: the worker failed: ${error.message}`, 'failed'));
        }
        pump();
    }

    function replace(worker) {
        end(worker);
        const fresh = spawn();
        fresh.ready.catch(() => {});
        workers[workers.indexOf(worker)] = fresh;
    }

    function timeOut(worker) {
        const call = worker.call;
        replace(worker);
        calls.delete(call.id);
        call.reject(
            poolError(
                `readReplay: the replay took more than the time limit of ` +
                    `${timeLimit} ms; its worker was ended`,
                'timeout',
            ),
        );
        pump();
    }

    function pump() {
        for (const worker of workers) {
            if (queue.length === 0) {
                return;
            }
            if (worker.call === null && !worker.ended) {
                const call = queue.shift();
                worker.call = call;
                worker.ready.then(
                    () => {
                        if (worker.call !== call || worker.ended) {
                            return;
                        }
                        worker.timer = setTimeout(() => timeOut(worker), timeLimit);
                        worker.port.post(
                            { id: call.id, bytes: call.bytes, options: call.options },
                            [call.bytes.buffer],
                        );
                    },
                    (error) => {
                        worker.call = null;
                        calls.delete(call.id);
                        call.reject(
                            poolError(
                                `readReplay: no worker could start: ${error.message}`,
                                'failed',
                            ),
                        );
                    },
                );
            }
        }
    }

    const workers = Array.from({ length: size }, spawn);
    try {
        await Promise.all(workers.map((worker) => worker.ready));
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
                const call = { id: nextId++, bytes, options: { ...checked }, resolve, reject };
                calls.set(call.id, call);
                queue.push(call);
                pump();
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
        const ending = workers.map((worker) => {
            worker.ended = true;
            worker.call = null;
            clearTimeout(worker.timer);
            return worker.port.end();
        });
        for (const call of calls.values()) {
            call.reject(
                poolError('readReplay: the pool was closed before the replay was read', 'closed'),
            );
        }
        calls.clear();
        queue.length = 0;
        await Promise.all(ending);
    }

    return Object.freeze({ readReplay, close, size });
}
