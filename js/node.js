// The package under Node.js: the core's wasm file is read from beside this module and handed
// to the glue, whose own way of loading it fails under Node.js's ES modules.
import { readFile } from 'node:fs/promises';
import { startConverter } from './converter.js';

export { deckFileName } from './converter.js';

export function createConverter(options) {
    return startConverter(options, async () => ({
        wasmBinary: await readFile(new URL('./pelmora.wasm', import.meta.url)),
    }));
}
