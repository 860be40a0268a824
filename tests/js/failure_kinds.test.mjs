// Each failure as what it is: a decoder that gets no memory makes a replay too large, never
// not-a-replay, and a body over the limit is too large by its header alone.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createConverter } from 'pelmora';

import { caseBytes, MIB } from './cases.mjs';

test('a decoder that gets no memory is too large, and says so', async () => {
    const bytes = await caseBytes('js/wide-context.rep');
    const declared = new DataView(bytes.buffer, bytes.byteOffset).getUint32(16, true);
    // Room for the file and its 8 MB body, not for the decoder's tables beside them.
    const small = await createConverter({ maxMemory: 20 * MIB });
    const inUse = small.testOnlyBytesInUse();
    const result = small.readReplay(bytes);
    assert.equal(result.outcome, 'too-large');
    assert.equal(result.message, `too large: memory ran out unpacking a body of ${declared} bytes`);
    assert.deepEqual(result.decks, []);
    assert.equal(small.testOnlyBytesInUse(), inUse, 'everything it took is given back');

    const roomy = await createConverter({ maxMemory: 64 * MIB });
    assert.equal(roomy.readReplay(bytes).outcome, 'converted');
});

test('decks whose text is over the cap are too large, and none is given', async (t) => {
    const converter = await createConverter();
    // [name, file, options, message]: the default cap of 4 MiB over a deck of 24 MiB of text,
    // and a cap lowered below a real deck's
    const cases = [
        [
            'the default cap',
            'js/big-second-deck.rep',
            undefined,
            'too large: the text of its decks is over the limit of 4194304 bytes',
        ],
        [
            'a cap of 100 bytes',
            'page/two-decks.rep',
            { maxDeckSize: 100 },
            'too large: the text of its decks is over the limit of 100 bytes',
        ],
    ];
    for (const [name, file, options, message] of cases) {
        await t.test(name, async () => {
            const result = converter.readReplay(await caseBytes(file), options);
            assert.equal(result.outcome, 'too-large');
            assert.equal(result.tooLarge, 'deck-limit');
            assert.equal(result.message, message);
            assert.deepEqual(result.decks, []);
        });
    }
});

test('the body limit is judged by the header', async (t) => {
    const converter = await createConverter();
    const cases = [
        // [name, file, limit, outcome, message]
        [
            'an honest header',
            'page/two-decks.rep',
            100,
            'too-large',
            (declared) => `too large: the body of ${declared} bytes is over the limit of 100 bytes`,
        ],
        [
            'a lying header and an end marker',
            'js/lying-header.rep',
            1000,
            'too-large',
            () => 'too large: the body of 4294967295 bytes is over the limit of 1000 bytes',
        ],
        [
            'a stream that runs out inside the probe',
            'page/cut-in-the-third-deck.rep',
            100,
            'damaged',
            null,
        ],
    ];
    for (const [name, file, maxBodySize, outcome, message] of cases) {
        await t.test(name, async () => {
            const bytes = await caseBytes(file);
            const declared = new DataView(bytes.buffer, bytes.byteOffset).getUint32(16, true);
            const result = converter.readReplay(bytes, { maxBodySize });
            assert.equal(result.outcome, outcome);
            if (message) {
                assert.equal(result.message, message(declared));
                assert.deepEqual(result.decks, []);
            } else {
                assert.ok(result.decks.length > 0, 'the decks before the cut are read');
            }
        });
    }
});
