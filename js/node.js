// The package under Node.js, Bun and Deno: the core's wasm file is read from the binding's
// folder beside this one, or from where the `wasm` option says; the pool's workers are worker
// threads.
import { readFile } from 'node:fs/promises';
import { availableParallelism, cpus } from 'node:os';
import { Worker } from 'node:worker_threads';

import { coreFile, instantiateOptions, startConverter } from '../wasm/converter.js';
import { startPool } from './pool.js';

export { deckFileName } from '../wasm/converter.js';

// Read as a file: a file: URL, or a string that is no URL of the web (a path, C:\ among them).
const FETCHED = ['http:', 'https:', 'data:', 'blob:'];

const entry = {
    defaultFile: () => new URL('../wasm/pelmora.wasm', import.meta.url),
    read(file) {
        const url = file instanceof URL ? file : URL.canParse(file) ? new URL(file) : null;
        return url !== null && FETCHED.includes(url.protocol)
            ? fetch(url)
            : readFile(url !== null && url.protocol === 'file:' ? url : file);
    },
};

export function createConverter(options) {
    return startConverter(options, async (wasm) =>
        instantiateOptions(await coreFile(wasm, entry, 'createConverter'), 'createConverter'),
    );
}

function startWorker(start) {
    const worker = new Worker(new URL('./pool_worker_node.js', import.meta.url), {
        workerData: start,
    });
    return {
        post: (message, transfer) => worker.postMessage(message, transfer),
        listen(onMessage, onFailure) {
            worker.on('message', onMessage);
            worker.on('error', onFailure);
            worker.on('exit', (code) =>
                onFailure(new Error(`the worker exited with code ${code}`)),
            );
        },
        end: () => worker.terminate(),
    };
}

export function createConverterPool(options) {
    const processors =
        typeof availableParallelism === 'function' ? availableParallelism() : cpus().length;
    return startPool(options, { entry, startWorker, processors });
}
