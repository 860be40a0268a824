// No state crosses calls: 100,000 of them, of every outcome, leave the allocator's bytes in
// use where they were before the first.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createConverter } from 'pelmora';

import { caseBytes, NO_BODY_LIMIT } from './cases.mjs';

const CALLS = 100000;

test(`${CALLS} calls give back all they take`, async () => {
    const converter = await createConverter();
    // The cheaper replays of each outcome, so that the calls take seconds, not minutes.
    const calls = [
        ['page/two-decks.rep', undefined, 'converted'],
        ['page/empty-decks.rep', undefined, 'converted'],
        ['page/body-size-4-GiB.rep', undefined, 'damaged'],
        ['page/first-40-bytes.rep', undefined, 'not-a-replay'],
        ['page/body-size-in-the-second-deck.rep', undefined, 'short-body'],
        ['page/four-decks-end-marker.rep', { maxBodySize: 1000 }, 'too-large'],
        ['page/body-size-4-GiB.rep', { maxBodySize: NO_BODY_LIMIT }, 'too-large'],
        ['page/invalid-properties.rep', undefined, 'not-a-replay'],
    ];
    const replays = await Promise.all(calls.map(([file]) => caseBytes(file)));
    const before = converter.testOnlyBytesInUse();
    for (let i = 0; i < CALLS; i++) {
        const which = i % calls.length;
        const result = converter.readReplay(replays[which], calls[which][1]);
        if (result.outcome !== calls[which][2]) {
            assert.fail(`call ${i}: ${calls[which][0]} gave ${result.outcome}`);
        }
    }
    assert.equal(converter.testOnlyBytesInUse(), before);
});
