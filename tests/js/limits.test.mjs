// What the package says when a replay is not whole: the body limit, the defaults, random
// bytes, the messages, a deck whose text gets no memory and a file that gets none at all.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';

import { createConverter } from 'pelmora';

import {
    caseBytes,
    casePath,
    COMMAND_MAX_BODY_SIZE,
    MIB,
    NO_BODY_LIMIT,
    nativeReports,
    PACKAGE_MAX_BODY_SIZE,
    PACKAGE_MAX_MEMORY,
} from './cases.mjs';

const converter = await createConverter();
// Room for the big deck's 8 MiB body, none for its 24 MiB text.
const SMALL_MEMORY = 32 * MIB;
// The big deck's text is over the default cap, which is not what these rows are about.
const NO_DECK_LIMIT = 0xffffffff;

function nativeReport(file, limit) {
    return nativeReports(limit).replays.find((replay) => replay.file === file);
}

test('a body over the limit is too large, 64 MiB unless the call says otherwise', async () => {
    // Each declares its body over the 64 KiB probe, and its stream runs out long before it.
    const cases = [
        ['js/at-the-package-limit.rep', undefined, PACKAGE_MAX_BODY_SIZE, 'damaged'],
        ['js/over-the-package-limit.rep', undefined, PACKAGE_MAX_BODY_SIZE + 1, 'too-large'],
        ['js/over-the-package-limit.rep', {}, PACKAGE_MAX_BODY_SIZE + 1, 'too-large'],
        [
            'js/over-the-package-limit.rep',
            { maxBodySize: undefined },
            PACKAGE_MAX_BODY_SIZE + 1,
            'too-large',
        ],
        [
            'js/over-the-package-limit.rep',
            { maxBodySize: PACKAGE_MAX_BODY_SIZE + 1 },
            PACKAGE_MAX_BODY_SIZE + 1,
            'damaged',
        ],
        ['js/over-the-limit.rep', { maxBodySize: COMMAND_MAX_BODY_SIZE }, 300 * MIB, 'too-large'],
    ];
    for (const [file, options, declared, outcome] of cases) {
        const result = converter.readReplay(await caseBytes(file), options);
        const where = `${file} ${JSON.stringify(options)}`;
        assert.equal(result.declaredBodyBytes, declared, where);
        assert.equal(result.outcome, outcome, where);
        assert.equal(result.tooLarge, outcome === 'too-large' ? 'body-limit' : null, where);
        assert.equal(result.decks.length, outcome === 'damaged' ? 2 : 0, where);
    }
});

test('a converter grows to 256 MiB unless told otherwise', async () => {
    const bytes = await caseBytes('js/over-the-limit.rep');
    const options = { maxBodySize: 300 * MIB };
    const capped = converter.readReplay(bytes, options);
    assert.equal(capped.tooLarge, 'body-memory', 'a 300 MiB body has no room under 256 MiB');
    for (const maxMemory of [undefined, PACKAGE_MAX_MEMORY]) {
        const same = await createConverter({ maxMemory });
        assert.deepEqual(same.readReplay(bytes, options), capped, String(maxMemory));
    }
    const roomy = await createConverter({ maxMemory: 2048 * MIB });
    const reserved = roomy.readReplay(bytes, options);
    assert.equal(reserved.outcome, 'damaged', 'reserved whole, and the stream runs out');
    assert.equal(reserved.decks.length, 2);
});

test('random bytes are not a replay, never too large', async () => {
    const random = nativeReports(COMMAND_MAX_BODY_SIZE).replays.filter((replay) =>
        replay.file.startsWith('js/random-'),
    );
    assert.equal(random.length, 200);
    for (const { file } of random) {
        const result = converter.readReplay(await caseBytes(file));
        assert.equal(result.outcome, 'not-a-replay', file);
        assert.equal(result.message, 'not a replay', file);
    }
});

test('each outcome has its line', async (t) => {
    const cases = [
        ['page/two-decks.rep', COMMAND_MAX_BODY_SIZE, () => null],
        [
            'page/cut-in-the-third-deck.rep',
            COMMAND_MAX_BODY_SIZE,
            (native) =>
                `damaged: the body could not be unpacked past byte ${native.unpackedBodyBytes} of ` +
                `${native.declaredBodyBytes}; 2 of 4 decks read`,
        ],
        ['page/plain-text.rep', COMMAND_MAX_BODY_SIZE, () => 'not a replay'],
        [
            'page/body-size-0.rep',
            COMMAND_MAX_BODY_SIZE,
            () => 'the body of 0 bytes ends before its deck count; no deck read',
        ],
        [
            'page/body-size-in-the-second-deck.rep',
            COMMAND_MAX_BODY_SIZE,
            () => 'the body ends before its decks; 1 of 2 decks read',
        ],
        [
            'js/over-the-limit.rep',
            COMMAND_MAX_BODY_SIZE,
            () => 'too large: the body of 314572800 bytes is over the limit of 268435456 bytes',
        ],
        [
            'page/four-decks-end-marker.rep',
            1000,
            (native) =>
                `too large: the body of ${native.declaredBodyBytes} bytes is over the limit of ` +
                '1000 bytes',
        ],
        [
            'page/body-size-4-GiB.rep',
            NO_BODY_LIMIT,
            () => 'too large: no memory for a body of 4294967295 bytes',
        ],
    ];
    for (const [file, limit, message] of cases) {
        await t.test(`${file} under ${limit}`, async () => {
            const result = converter.readReplay(await caseBytes(file), { maxBodySize: limit });
            assert.equal(result.message, message(nativeReport(file, limit)));
        });
    }
});

test('a deck whose text gets no memory is write-failed, and says which', async (t) => {
    const small = await createConverter({ maxMemory: SMALL_MEMORY });
    const inUse = small.testOnlyBytesInUse();
    const firstDeck = await readFile(casePath('decks/big-second-deck.rep1.ydk'));
    const cases = [
        ['js/big-second-deck.rep', 'write-failed', 'no memory for the text of deck 2'],
        [
            'js/big-second-deck-cut.rep',
            'damaged',
            (result) =>
                'damaged: the body could not be ' +
                `unpacked past byte ${result.unpackedBodyBytes} of ${result.declaredBodyBytes}; ` +
                '2 of 2 decks read; no memory for the text of deck 2',
        ],
    ];
    for (const [file, outcome, message] of cases) {
        await t.test(file, async () => {
            const result = small.readReplay(await caseBytes(file), { maxDeckSize: NO_DECK_LIMIT });
            assert.equal(result.outcome, outcome);
            assert.equal(result.message, typeof message === 'string' ? message : message(result));
            const [made, unmade] = result.decks;
            assert.deepEqual([made.number, made.state, made.message], [1, 'written', null]);
            assert.deepEqual(Buffer.from(made.text), firstDeck);
            assert.deepEqual(
                [unmade.number, unmade.state, unmade.message, unmade.text],
                [2, 'write-failed', 'no memory for its text', null],
            );
            assert.equal(unmade.main.length, 2 * MIB, 'its codes are there all the same');
            assert.deepEqual(Array.from(unmade.extra), [4000000001]);
            assert.equal(small.testOnlyBytesInUse(), inUse, 'all given back');
        });
    }
    await t.test('with the memory for it', async () => {
        const result = converter.readReplay(await caseBytes('js/big-second-deck.rep'), {
            maxDeckSize: NO_DECK_LIMIT,
        });
        assert.equal(result.outcome, 'converted');
        assert.deepEqual(
            Buffer.from(result.decks[1].text),
            await readFile(casePath('decks/big-second-deck.rep2.ydk')),
        );
    });
});

test('a file that gets no memory is too large, and the converter goes on', async () => {
    const small = await createConverter({ maxMemory: 16 * MIB });
    const inUse = small.testOnlyBytesInUse();
    const result = small.readReplay(new Uint8Array(20 * MIB));
    assert.deepEqual(result, {
        outcome: 'too-large',
        declaredBodyBytes: null,
        unpackedBodyBytes: null,
        declaredDecks: null,
        decks: [],
        tooLarge: 'file-memory',
        message: 'too large: no memory for a file of 20971520 bytes',
    });
    assert.equal(small.testOnlyBytesInUse(), inUse);
    assert.equal(small.readReplay(await caseBytes('page/two-decks.rep')).outcome, 'converted');
});
