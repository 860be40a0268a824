// Wrong arguments throw a TypeError before anything is read; every kind of bytes is taken as
// TextDecoder takes it, wherever it was made and whatever part of its buffer it views; and a
// detached buffer is a TypeError of its own that takes none of the core's memory.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import vm from 'node:vm';

import { createConverter, deckFileName } from 'pelmora';

import { caseBytes, comparable, MIB } from './cases.mjs';

const converter = await createConverter();
const replay = await caseBytes('page/two-decks.rep');
// The replay with zeros after it up to a multiple of 8 bytes, which views of every element size
// take whole; the core reads no further than the body.
const padded = new Uint8Array(Math.ceil(replay.length / 8) * 8);
padded.set(replay);

test('readReplay refuses what holds no bytes, and bad options', () => {
    const cases = [
        ['no bytes', []],
        ['a string', ['replay']],
        ['an array of numbers', [Array.from(replay)]],
        ['a Blob', [new Blob([replay])]],
        ['null', [null]],
        [
            'an object posing as a Uint8Array',
            [{ length: 3, 0: 1, 1: 2, 2: 3, [Symbol.toStringTag]: 'Uint8Array' }],
        ],
        [
            'an object posing as a view',
            [{ buffer: replay.buffer, byteOffset: 0, byteLength: replay.length }],
        ],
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

// `bytes` copied into a buffer of `bufferBytes` bytes at `offset`: the buffer, and the range.
function placed(bytes, offset, bufferBytes = offset + bytes.length + 8) {
    const buffer = new ArrayBuffer(bufferBytes);
    new Uint8Array(buffer).set(bytes, offset);
    return { buffer, offset, length: bytes.length };
}

test('every kind of bytes is read as the bytes it holds', async () => {
    const expected = comparable(converter.readReplay(replay));
    assert.equal(expected.outcome, 'converted');
    assert.deepEqual(comparable(converter.readReplay(padded)), expected, 'the padding is read');
    const odd = placed(replay, 37);
    const even = placed(padded, 16);
    const shared = new SharedArrayBuffer(replay.length);
    new Uint8Array(shared).set(replay);
    const resizable = new ArrayBuffer(replay.length, { maxByteLength: 2 * replay.length });
    const tracking = new Uint8Array(resizable);
    tracking.set(replay);
    const views = [
        Int8Array,
        Uint8ClampedArray,
        Int16Array,
        Uint16Array,
        Int32Array,
        Uint32Array,
        Float32Array,
        Float64Array,
        BigInt64Array,
        BigUint64Array,
    ].map((View) => [
        `a ${View.name} inside a larger buffer`,
        new View(even.buffer, even.offset, even.length / View.BYTES_PER_ELEMENT),
    ]);
    const cases = [
        ['a Uint8Array', new Uint8Array(replay)],
        ['a Buffer', Buffer.from(replay)],
        [
            'a Uint8Array at an odd offset of a larger buffer',
            new Uint8Array(odd.buffer, odd.offset, odd.length),
        ],
        [
            'a Uint8Array of another realm',
            vm.runInNewContext('Uint8Array.from(bytes)', { bytes: replay }),
        ],
        ['an ArrayBuffer', new Uint8Array(replay).buffer],
        ["a response's ArrayBuffer", await new Response(replay).arrayBuffer()],
        [
            'an ArrayBuffer of another realm',
            vm.runInNewContext('Uint8Array.from(bytes).buffer', { bytes: replay }),
        ],
        ['a SharedArrayBuffer', shared],
        ['a resizable ArrayBuffer', resizable],
        ["a Uint8Array that tracks a resizable buffer's length", tracking],
        [
            'a DataView at an odd offset of a larger buffer',
            new DataView(odd.buffer, odd.offset, odd.length),
        ],
        [
            'a DataView of another realm',
            vm.runInNewContext('new DataView(Uint8Array.from(bytes).buffer)', { bytes: replay }),
        ],
        ...views,
    ];
    for (const [name, bytes] of cases) {
        assert.deepEqual(comparable(converter.readReplay(bytes)), expected, name);
    }
    assert.deepEqual(
        comparable(converter.readReplay(replay, { maxBodySize: undefined })),
        expected,
    );
});

test('no bytes at all, in any kind, is not a replay', () => {
    const empty = new ArrayBuffer(16);
    for (const bytes of [
        new Uint8Array(0),
        new ArrayBuffer(0),
        new Uint8Array(empty, 16),
        new DataView(empty, 8, 0),
        new Float64Array(0),
        new SharedArrayBuffer(0),
    ]) {
        assert.equal(
            converter.readReplay(bytes).outcome,
            'not-a-replay',
            Object.prototype.toString.call(bytes),
        );
    }
});

// `buffer` detached, as a transfer to a worker detaches it.
function detach(buffer) {
    structuredClone(buffer, { transfer: [buffer] });
    assert.equal(buffer.byteLength, 0);
}

test('a detached buffer is a TypeError that says so, and takes no memory', () => {
    const cases = [
        ['a Uint8Array', (buffer) => new Uint8Array(buffer)],
        ['a Uint8Array of a part', (buffer) => new Uint8Array(buffer, 8, 16)],
        ['an empty Uint8Array', (buffer) => new Uint8Array(buffer, 0, 0)],
        ['a Buffer', (buffer) => Buffer.from(buffer)],
        ['the ArrayBuffer itself', (buffer) => buffer],
        ['a DataView', (buffer) => new DataView(buffer, 4)],
        ['a Float64Array', (buffer) => new Float64Array(buffer)],
        ['a resizable ArrayBuffer', () => new ArrayBuffer(64, { maxByteLength: 128 })],
        ['a Uint8Array of another realm', () => vm.runInNewContext('new Uint8Array(64)')],
    ];
    const before = converter.testOnlyBytesInUse();
    for (const [name, make] of cases) {
        const made = make(new ArrayBuffer(64));
        detach(ArrayBuffer.isView(made) ? made.buffer : made);
        for (let i = 0; i < 3; i++) {
            assert.throws(
                () => converter.readReplay(made),
                {
                    name: 'TypeError',
                    message:
                        "readReplay: the replay's buffer is detached (transferred or closed), " +
                        'so its bytes are gone',
                },
                name,
            );
        }
        assert.equal(converter.testOnlyBytesInUse(), before, `${name}: nothing left in use`);
    }
    assert.equal(converter.readReplay(replay).outcome, 'converted', 'the converter goes on');
});

test('the options are their bounds included', async () => {
    for (const maxMemory of [16 * MIB, 2048 * MIB, 20 * MIB + 1]) {
        const bounded = await createConverter({ maxMemory });
        assert.equal(bounded.readReplay(replay).outcome, 'converted', String(maxMemory));
    }
    assert.equal(converter.readReplay(replay, { maxBodySize: 0 }).outcome, 'too-large');
    assert.equal(converter.readReplay(replay, { maxBodySize: 2 ** 32 - 1 }).outcome, 'converted');
});
