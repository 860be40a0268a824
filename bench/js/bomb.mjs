// One replay read at the package's defaults, by a pool or by a converter on the main thread:
// prints, as JSON, its outcome, the main thread's longest block (the longest gap between the
// ticks of a 1 ms timer while the call runs, and before it with nothing to do), the time to its
// result and the process's peak resident memory, its workers' included. Usage: node bomb.mjs pool|converter REPLAY
import { readFileSync } from 'node:fs';

import { createConverter, createConverterPool } from 'pelmora';

const IDLE_MS = 200;

const [mode, file] = process.argv.slice(2);
const bytes = readFileSync(file);
const reader = mode === 'pool' ? await createConverterPool() : await createConverter();

let last = performance.now();
let longest = 0;
const ticker = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
}, 1);
// The same timer's longest gap with nothing to do, for a yardstick.
await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
const idle = longest;
longest = 0;
const started = performance.now();
last = started;
const result = await reader.readReplay(bytes);
const elapsed = performance.now() - started;
// One more tick closes the gap that a call on the main thread leaves open.
await new Promise((resolve) => setTimeout(resolve, 5));
clearInterval(ticker);
if (mode === 'pool') {
    await reader.close();
}
console.log(
    JSON.stringify({
        outcome: result.outcome,
        tooLarge: result.tooLarge,
        longestBlockMs: longest,
        idleBlockMs: idle,
        resultMs: elapsed,
        peakMiB: process.resourceUsage().maxRSS / 1024,
    }),
);
