// The package against the native core under three body limits, on the page's fixture table,
// a body over the command's limit and random bytes: the same outcomes, sizes, codes and deck
// file bytes, except where docs/outcomes.md gives wasm32's 32-bit column.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createConverter, deckFileName } from 'pelmora';

import {
    caseBytes,
    comparable,
    COMMAND_MAX_BODY_SIZE,
    MIB,
    NO_BODY_LIMIT,
    nativeReports,
} from './cases.mjs';

// Where a 64-bit process reserves a body and reads its decks, wasm32 has no room for a body of
// 2 GiB or more: the page's too-large, as on 32-bit Windows.
const WASM32_ROOM = 2 ** 31;

function wasm32TooLarge(expected, limit) {
    return limit === NO_BODY_LIMIT && expected.declaredBodyBytes >= WASM32_ROOM;
}

// Room for every body the native core reserves under the largest limit.
const converter = await createConverter({ maxMemory: 2048 * MIB });

for (const limit of [COMMAND_MAX_BODY_SIZE, 1000, NO_BODY_LIMIT]) {
    test(`every replay as the native core reads it, under a body limit of ${limit}`, async (t) => {
        const native = nativeReports(limit);
        assert.ok(native.replays.length > 30, 'the table is there');
        if (limit === NO_BODY_LIMIT) {
            assert.ok(native.replays.some((expected) => wasm32TooLarge(expected, limit)));
        }
        for (const expected of native.replays) {
            const bytes = await caseBytes(expected.file);
            const result = converter.readReplay(bytes, { maxBodySize: limit });
            await t.test(expected.file, () => {
                if (wasm32TooLarge(expected, limit)) {
                    assert.notEqual(expected.decks.length, 0, 'the 64-bit core reads its decks');
                    assert.equal(result.outcome, 'too-large');
                    assert.deepEqual(result.decks, []);
                    return;
                }
                assert.deepEqual(comparable(result), comparable(expected));
                assert.equal(
                    result.message === null,
                    result.outcome === 'converted',
                    result.message,
                );
                for (const deck of result.decks) {
                    assert.equal(deck.state, 'written');
                    assert.equal(deck.message, null);
                }
                assert.deepEqual(
                    result.decks.map((deck) => deck.number),
                    result.decks.map((_, index) => index + 1),
                );
            });
        }
    });
}

test("deck file names end in the native core's suffixes", () => {
    const { suffixes } = nativeReports(COMMAND_MAX_BODY_SIZE);
    assert.equal(suffixes.length, 4);
    suffixes.forEach((suffix, index) => {
        for (const name of ['final.rep', 'C:\\games\\final.rep', 'round 1/终局.rep', '']) {
            assert.equal(deckFileName(name, index + 1), name + suffix);
        }
    });
});
