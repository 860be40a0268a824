// The package in browsers, bundlers and workers: the glue fetches the core's wasm file from
// beside itself, and nothing else.
import { startConverter } from './converter.js';

export { deckFileName } from './converter.js';

export function createConverter(options) {
    return startConverter(options, async () => ({}));
}
