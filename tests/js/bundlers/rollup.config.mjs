// Rollup keeps new URL('./pelmora.wasm', import.meta.url) as it is: the core is emitted beside
// the bundle, where that URL points, and the pool's worker is a second entry, beside it too.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

import { nodeResolve } from '@rollup/plugin-node-resolve';

const core = fileURLToPath(import.meta.resolve('pelmora/pelmora.wasm'));

export default {
    input: ['page.mjs', 'pelmora/pool_worker_browser.js'],
    output: { dir: 'dist', format: 'es', entryFileNames: '[name].js' },
    plugins: [
        nodeResolve({ browser: true }),
        {
            name: 'pelmora-core',
            async generateBundle() {
                this.emitFile({
                    type: 'asset',
                    fileName: 'pelmora.wasm',
                    source: await readFile(core),
                });
            },
        },
    ],
};
