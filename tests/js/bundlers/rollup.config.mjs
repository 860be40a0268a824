// Rollup keeps new URL('../wasm/pelmora.wasm', import.meta.url) as it is: the bundle's chunks go
// in dist/js/ and the core is emitted in dist/wasm/, where that URL points; the pool's worker
// is a second entry, beside the bundle.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

import { nodeResolve } from '@rollup/plugin-node-resolve';

const core = fileURLToPath(import.meta.resolve('pelmora/pelmora.wasm'));

export default {
    input: ['page.mjs', 'pelmora/pool_worker_browser.js'],
    output: {
        dir: 'dist',
        format: 'es',
        entryFileNames: 'js/[name].js',
        chunkFileNames: 'js/[name]-[hash].js',
    },
    plugins: [
        nodeResolve({ browser: true }),
        {
            name: 'pelmora-core',
            async generateBundle() {
                this.emitFile({
                    type: 'asset',
                    fileName: 'wasm/pelmora.wasm',
                    source: await readFile(core),
                });
            },
        },
    ],
};
