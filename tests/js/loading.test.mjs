// createConverter's `wasm` option in each of its forms, the core's file and the manifest
// through `exports`, and a core that cannot be loaded: an Error that names the file and the
// option, never a TypeError nor the glue's own abort.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';

import { createConverter } from 'pelmora';

import { assertLoadFailure, caseBytes, otherProgram } from './cases.mjs';

const require = createRequire(import.meta.url);
const wasmPath = require.resolve('pelmora/pelmora.wasm');
const wasmUrl = pathToFileURL(wasmPath);
const wasmBytes = await readFile(wasmPath);
const replay = await caseBytes('page/two-decks.rep');

test('exports give the core file and the manifest', () => {
    assert.deepEqual(Array.from(wasmBytes.subarray(0, 4)), [0, 0x61, 0x73, 0x6d]);
    assert.equal(require('pelmora/package.json').name, 'pelmora');
});

test('the wasm option takes the core in each of its forms', async () => {
    const expected = (await createConverter()).readReplay(replay);
    assert.equal(expected.outcome, 'converted');
    const module = await WebAssembly.compile(wasmBytes);
    const cases = [
        ['a file: URL', wasmUrl],
        ['a file: URL as a string', wasmUrl.href],
        ['a path', wasmPath],
        ['a Buffer', wasmBytes],
        ['a Uint8Array over part of a buffer', new Uint8Array(wasmBytes).subarray(0)],
        ['an ArrayBuffer', new Uint8Array(wasmBytes).buffer],
        ['a WebAssembly.Module', module],
        ['a Response', new Response(wasmBytes)],
        ['a promise of the bytes', readFile(wasmPath)],
        ['a promise of a Module', WebAssembly.compile(wasmBytes)],
    ];
    for (const [name, wasm] of cases) {
        const converter = await createConverter({ wasm, maxMemory: 64 * 1024 * 1024 });
        assert.deepEqual(converter.readReplay(replay), expected, name);
    }
});

test('a core that cannot be loaded is an Error naming the file and the option', async () => {
    const missing = `${wasmPath}.missing`;
    const offline = Promise.reject(new Error('offline'));
    offline.catch(() => {});
    const cases = [
        ['a missing file', missing, missing],
        ['a missing file by URL', pathToFileURL(missing), pathToFileURL(missing).href],
        [
            'bytes that are no module',
            new TextEncoder().encode('<!doctype html>'),
            'what the wasm option gives',
        ],
        ['a response of 404', new Response('not found', { status: 404 }), 'HTTP status 404'],
        ['a promise that rejects', offline, 'offline'],
        ['a module of another program', otherProgram(), 'what the wasm option gives'],
    ];
    for (const [name, wasm, names] of cases) {
        await assertLoadFailure(createConverter({ wasm }), 'createConverter', name, names);
    }
});

test('a wasm option of no kind it takes is a TypeError', async () => {
    for (const wasm of [42, null, {}, [0, 0x61, 0x73, 0x6d], new Blob([wasmBytes])]) {
        await assert.rejects(createConverter({ wasm }), TypeError, String(wasm));
    }
});
