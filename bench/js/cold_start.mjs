// From the package's import to the first result, as the importing script sees it: prints the
// milliseconds. The replay's bytes are read before the clock starts.
// Usage: node cold_start.mjs REPLAY
import { readFileSync } from 'node:fs';

const bytes = readFileSync(process.argv[2]);
const started = performance.now();
const { createConverter } = await import('pelmora');
const converter = await createConverter();
const result = converter.readReplay(bytes);
const elapsed = performance.now() - started;
if (result.outcome !== 'converted') {
    throw new Error(`${process.argv[2]}: ${result.message}`);
}
console.log(elapsed.toFixed(2));
