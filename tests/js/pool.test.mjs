// createConverterPool: the results readReplay gives, in workers; a call past the time limit
// rejected with the code 'timeout', its worker replaced while the others go on; wrong
// arguments; and close(), after which the process exits.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createConverter, createConverterPool } from 'pelmora';

import {
    assertLoadFailure,
    caseBytes,
    nativeReports,
    NO_BODY_LIMIT,
    otherProgram,
    runScript,
} from './cases.mjs';

const NO_DECK_LIMIT = 0xffffffff;
const files = nativeReports(268435456)
    .replays.map((replay) => replay.file)
    .filter((file) => file.startsWith('page/'));
const replays = await Promise.all(files.map((file) => caseBytes(file)));
// Four seconds of the core's time with no limits; a small replay takes a millisecond.
const slow = await caseBytes('js/slow-deck.rep');
const SLOW = { maxBodySize: NO_BODY_LIMIT, maxDeckSize: NO_DECK_LIMIT };
const TIME_LIMIT = 400;

test('the pool gives what readReplay gives, with the options given', async () => {
    const converter = await createConverter();
    const pool = await createConverterPool({ size: 3 });
    try {
        const results = await Promise.all(replays.map((bytes) => pool.readReplay(bytes)));
        results.forEach((result, index) => {
            assert.deepEqual(result, converter.readReplay(replays[index]), files[index]);
        });
        const limited = await pool.readReplay(replays[0], { maxBodySize: 0, maxDeckSize: 0 });
        assert.deepEqual(
            limited,
            converter.readReplay(replays[0], { maxBodySize: 0, maxDeckSize: 0 }),
        );
    } finally {
        await pool.close();
    }
});

test('a call past the time limit is a timeout, and the other calls go on', async () => {
    const pool = await createConverterPool({
        size: 2,
        maxMemory: 2048 * 1024 * 1024,
        timeLimit: TIME_LIMIT,
    });
    try {
        const slowCall = pool.readReplay(slow, SLOW);
        const others = replays.map((bytes) => pool.readReplay(bytes));
        const error = await slowCall.then(
            () => assert.fail('no timeout'),
            (e) => e,
        );
        assert.equal(error.constructor, Error);
        assert.equal(error.code, 'timeout');
        assert.match(error.message, new RegExp(`time limit of ${TIME_LIMIT} ms`));
        for (const result of await Promise.all(others)) {
            assert.notEqual(result.outcome, undefined);
        }
        // Both workers, the replaced one among them, still convert: two at once.
        const again = await Promise.all([pool.readReplay(replays[0]), pool.readReplay(replays[0])]);
        assert.deepEqual(again[0], again[1]);
        // Two slow calls at once, one on each worker: both past the limit.
        const codes = await Promise.all(
            [slow, slow].map((bytes) =>
                pool.readReplay(bytes, SLOW).then(
                    () => null,
                    (e) => e.code,
                ),
            ),
        );
        assert.deepEqual(codes, ['timeout', 'timeout']);
    } finally {
        await pool.close();
    }
});

test('the pool refuses wrong arguments, and calls after close()', async () => {
    const wrongPools = [
        { size: 0 },
        { size: 1.5 },
        { size: 65 },
        { timeLimit: 0 },
        { timeLimit: '1s' },
        { maxMemory: 1024 },
        { workers: 2 },
        null,
    ];
    for (const options of wrongPools) {
        await assert.rejects(createConverterPool(options), TypeError, JSON.stringify(options));
    }
    const pool = await createConverterPool({ size: 1 });
    const wrongCalls = [
        ['replay'],
        [replays[0], { maxBodysize: 1 }],
        [replays[0], { maxBodySize: -1 }],
        [replays[0], { maxDeckSize: 2 ** 32 }],
    ];
    for (const args of wrongCalls) {
        await assert.rejects(pool.readReplay(...args), TypeError);
    }
    const pending = assert.rejects(pool.readReplay(slow, SLOW), (error) => error.code === 'closed');
    await pool.close();
    await pending;
    await assert.rejects(pool.readReplay(replays[0]), (error) => error.code === 'closed');
});

// The core is compiled once in the caller's thread and instantiated in each worker: a failure
// at either rejects the pool, as createConverter rejects, and leaves no worker running.
test('a core that cannot be loaded rejects the pool with an Error', async () => {
    const cases = [
        ['a missing file', 'missing.wasm', 'missing.wasm'],
        [
            'bytes that are no module',
            new TextEncoder().encode('<!doctype html>'),
            'what the wasm option gives',
        ],
        [
            'a module of another program, which no worker can instantiate',
            otherProgram(),
            'what the wasm option gives',
        ],
    ];
    for (const [name, wasm, names] of cases) {
        await assertLoadFailure(
            createConverterPool({ wasm, size: 3 }),
            'createConverterPool',
            name,
            names,
        );
    }
});

test('a script that closes its pool, after a pool that failed, exits', async () => {
    const script = new URL('./pool_exits.mjs', import.meta.url).pathname;
    const { stdout } = await runScript(script, [], { timeout: 60000 });
    assert.equal(stdout, 'closed\n');
});
