// Wrong arguments throw a TypeError before anything is read; every kind of Uint8Array is
// taken, wherever it was made and whatever part of its buffer it views.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import vm from 'node:vm';

import { createConverter, deckFileName } from 'pelmora';

import { caseBytes, comparable, MIB } from './cases.mjs';

const converter = await createConverter();
const replay = await caseBytes('page/two-decks.rep');

test('readReplay refuses what is not a Uint8Array, and bad options', () => {
    const cases = [
        ['no bytes', []],
        ['a string', ['replay']],
        ['an array of numbers', [Array.from(replay)]],
        ['an ArrayBuffer', [replay.buffer]],
        ['a DataView', [new DataView(replay.buffer)]],
        ['a Uint8ClampedArray', [new Uint8ClampedArray(replay)]],
        ['an Int8Array', [new Int8Array(replay)]],
        ['a Uint16Array', [new Uint16Array(4)]],
        ['null', [null]],
        ['an object posing as one',
            [{ length: 3, 0: 1, 1: 2, 2: 3, [Symbol.toStringTag]: 'Uint8Array' }]],
        ['options of null', [replay, null]],
        ['options that are a number', [replay, 256]],
        ['options that are an array', [replay, []]],
        ['an option of another name', [replay, { maxBodysize: 1 }]],
        ['a negative limit', [replay, { maxBodySize: -1 }]],
        ['a fractional limit', [replay, { maxBodySize: 1.5 }]],
        ['a limit past 32 bits', [replay, { maxBodySize: 2 ** 32 }]],
        ['an infinite limit', [replay, { maxBodySize: Infinity }]],
        ['a limit of NaN', [replay, { maxBodySize: NaN }]],
        ['a limit as a string', [replay, { maxBodySize: '1000' }]],
        ['a limit as a BigInt', [replay, { maxBodySize: 1000n }]],
        ['a limit of null', [replay, { maxBodySize: null }]],
    ];
    for (const [name, args] of cases) {
        assert.throws(() => converter.readReplay(...args), TypeError, name);
    }
});

test('createConverter rejects bad options with a TypeError', async () => {
    const cases = [
        ['options of null', null],
        ['options that are a string', 'big'],
        ['an option of another name', { maxBodySize: 1000 }],
        ['a memory under the 16 MiB it starts with', { maxMemory: 16 * MIB - 1 }],
        ['a memory over 2 GiB', { maxMemory: 2048 * MIB + 1 }],
        ['a fractional memory', { maxMemory: 20 * MIB + 0.5 }],
        ['a memory as a string', { maxMemory: '64M' }],
    ];
    for (const [name, options] of cases) {
        await assert.rejects(createConverter(options), TypeError, name);
    }
});

test('deckFileName refuses what is not a name and a deck number', () => {
    const cases = [
        ['no name', [undefined, 1]],
        ['a name that is a Buffer', [Buffer.from('x.rep'), 1]],
        ['deck 0', ['x.rep', 0]],
        ['deck 5', ['x.rep', 5]],
        ['deck 1.5', ['x.rep', 1.5]],
        ['a deck number as a string', ['x.rep', '1']],
        ['no deck number', ['x.rep']],
    ];
    for (const [name, args] of cases) {
        assert.throws(() => deckFileName(...args), TypeError, name);
    }
});

test('any Uint8Array gives the same result', () => {
    const expected = comparable(converter.readReplay(replay));
    assert.equal(expected.outcome, 'converted');
    const inside = new Uint8Array(replay.length + 100);
    inside.set(replay, 37);
    const cases = [
        ['a Uint8Array', new Uint8Array(replay)],
        ['a Buffer', Buffer.from(replay)],
        ['a view at an odd offset of a larger buffer', inside.subarray(37, 37 + replay.length)],
        ['one of another realm', vm.runInNewContext('Uint8Array.from(bytes)', { bytes: replay })],
    ];
    for (const [name, bytes] of cases) {
        assert.deepEqual(comparable(converter.readReplay(bytes)), expected, name);
    }
    assert.deepEqual(comparable(converter.readReplay(replay, { maxBodySize: undefined })),
        expected);
});

test('the options are their bounds included', async () => {
    for (const maxMemory of [16 * MIB, 2048 * MIB, 20 * MIB + 1]) {
        const bounded = await createConverter({ maxMemory });
        assert.equal(bounded.readReplay(replay).outcome, 'converted', String(maxMemory));
    }
    assert.equal(converter.readReplay(replay, { maxBodySize: 0 }).outcome, 'too-large');
    assert.equal(converter.readReplay(replay, { maxBodySize: 2 ** 32 - 1 }).outcome, 'converted');
});
