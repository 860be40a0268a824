// The package in browsers, bundlers and workers: the core's wasm file is fetched from the
// binding's folder beside this one (the URL bundlers follow to copy it), or from where the
// `wasm` option says; the pool's workers are module workers.
import { coreFile, instantiateOptions, startConverter } from '../wasm/converter.js';
import { startPool } from './pool.js';

export { deckFileName } from '../wasm/converter.js';

const entry = {
    defaultFile: () => new URL('../wasm/pelmora.wasm', import.meta.url),
    read: (file) => fetch(file, { credentials: 'same-origin' }),
};

export function createConverter(options) {
    return startConverter(options, async (wasm) =>
        instantiateOptions(await coreFile(wasm, entry, 'createConverter'), 'createConverter'),
    );
}

// A worker's messages wait until its module has run, so the start goes with it at once.
function startWorker(start) {
    const worker = new Worker(new URL('./pool_worker_browser.js', import.meta.url), {
        type: 'module',
    });
    worker.postMessage(start);
    return {
        post: (message, transfer) => worker.postMessage(message, transfer),
        listen(onMessage, onFailure) {
            worker.onmessage = (event) => onMessage(event.data);
            worker.onerror = (event) => {
                event.preventDefault();
                onFailure(new Error(event.message || 'the worker failed'));
            };
        },
        end: () => worker.terminate(),
    };
}

export function createConverterPool(options) {
    return startPool(options, {
        entry,
        startWorker,
        processors: globalThis.navigator?.hardwareConcurrency || 1,
    });
}
