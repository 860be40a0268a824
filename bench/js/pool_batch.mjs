// The replays named on the command line through a converter pool of one worker a processor,
// all given to it at once: each one's deck files written beside it, as `pelmora -j N` writes
// them. The files are read and written as convert-files.mjs does, synchronously: on a local
// disk that is quicker than a thread of libuv's for each, and the workers go on meanwhile.
// Usage: node pool_batch.mjs REPLAY...
import { readFileSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';

import { createConverterPool, deckFileName } from 'pelmora';

const pool = await createConverterPool({ size: availableParallelism() });
try {
    await Promise.all(
        process.argv.slice(2).map((path) =>
            pool.readReplay(readFileSync(path)).then((result) => {
                for (const deck of result.decks) {
                    writeFileSync(deckFileName(path, deck.number), deck.text);
                }
            }),
        ),
    );
} finally {
    await pool.close();
}
