// A bot's reading of uploaded replays, bundled for Node.js by esbuild with
// --loader:.wasm=binary, so that the core travels inside the bundle: each replay named on the
// command line gets its deck files written beside it, and one line on stdout.
import { readFile, writeFile } from 'node:fs/promises';

import { createConverterPool, deckFileName } from 'pelmora';
import wasm from 'pelmora/pelmora.wasm';

const pool = await createConverterPool({ size: 2, wasm });
try {
    for (const path of process.argv.slice(2)) {
        const result = await pool.readReplay(await readFile(path));
        for (const deck of result.decks) {
            await writeFile(deckFileName(path, deck.number), deck.text);
        }
        console.log(`${path}: ${result.outcome}`);
    }
} finally {
    await pool.close();
}
