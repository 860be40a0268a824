// Converts the replay files named on the command line: each one's deck files beside it, named
// as the Windows program names them, and a line on standard error for each replay not whole.
// Usage: node convert-files.mjs REPLAY...
import { readFileSync, writeFileSync } from 'node:fs';
import { createConverter, deckFileName } from 'pelmora';

const converter = await createConverter();
let problems = 0;
for (const path of process.argv.slice(2)) {
    let bytes;
    try {
        bytes = readFileSync(path);
    } catch (error) {
        console.error(`${path}: cannot be read: ${/** @type {Error} */ (error).message}`);
        problems++;
        continue;
    }
    const result = converter.readReplay(bytes);
    for (const deck of result.decks) {
        if (deck.text !== null) {
            writeFileSync(deckFileName(path, deck.number), deck.text);
        }
    }
    if (result.message !== null) {
        console.error(`${path}: ${result.message}`);
        problems++;
    }
}
process.exitCode = problems ? 1 : 0;
