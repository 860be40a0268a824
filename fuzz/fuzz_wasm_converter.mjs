// A fuzz loop over the package under Node.js, where libFuzzer does not build: replays the
// corpus, then mutates it from a fixed seed (so that a run repeats itself) for SECONDS, each
// input handed over in a random kind of bytes with random options, good or bad. Every call
// must either throw a TypeError for bad arguments or give a result of the documented shape whose
// decks' texts hold their codes; the caller's bytes, and the arrays of the result before, stay
// as they were; and the core's allocator has every byte back after every call.
// Usage: node fuzz_wasm_converter.mjs PROJECT SECONDS FINDINGS CORPUS...
// PROJECT is a folder with the package installed in its node_modules.
import { createRequire } from 'node:module';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [project, secondsArgument, findings, ...corpora] = process.argv.slice(2);
if (!project || !findings || !(Number(secondsArgument) >= 0)) {
    console.error('usage: node fuzz_wasm_converter.mjs PROJECT SECONDS FINDINGS CORPUS...');
    process.exit(2);
}
const seconds = Number(secondsArgument);
const fromProject = createRequire(path.join(path.resolve(project), 'package.json'));
const { createConverter } = await import(pathToFileURL(fromProject.resolve('pelmora')));

const OUTCOMES = [
    'converted',
    'damaged',
    'not-a-replay',
    'short-body',
    'too-large',
    'write-failed',
];
const REASONS = ['body-limit', 'deck-limit', 'body-memory', 'decoder-memory', 'file-memory'];
const KEYS = [
    'outcome',
    'declaredBodyBytes',
    'unpackedBodyBytes',
    'declaredDecks',
    'decks',
    'tooLarge',
    'message',
]
    .sort()
    .join();
const DECK_KEYS = ['number', 'main', 'extra', 'text', 'state', 'message'].sort().join();
const MIB = 1024 * 1024;
// Small, so that bodies the header declares run the memory out within a few calls.
const MAX_MEMORY = 48 * MIB;
const PROBE_SIZE = 64 * 1024;

// xorshift32: the same inputs on every run.
let state = 0x2545f491;
function random(n) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state % n;
}
const pick = (list) => list[random(list.length)];

const seeds = corpora.flatMap((folder) =>
    readdirSync(folder)
        .sort()
        .map((name) => new Uint8Array(readFileSync(path.join(folder, name)))),
);
if (!seeds.length) {
    console.error('fuzz_wasm_converter: the corpus is empty');
    process.exit(2);
}

function setWord(bytes, at, value) {
    if (bytes.length >= at + 4) {
        new DataView(bytes.buffer, bytes.byteOffset).setUint32(at, value >>> 0, true);
    }
}

const MUTATIONS = [
    (b) => {
        if (b.length) b[random(b.length)] ^= 1 << random(8);
        return b;
    },
    (b) => {
        if (b.length) b[random(b.length)] = pick([0, 0xff, 0x7f, 0x80, random(256)]);
        return b;
    },
    (b) => b.subarray(0, random(b.length + 1)).slice(),
    (b) => {
        const at = random(b.length + 1);
        const extra = Uint8Array.from({ length: 1 + random(16) }, () => random(256));
        return Uint8Array.from([...b.subarray(0, at), ...extra, ...b.subarray(at)]);
    },
    (b) => {
        const at = random(b.length + 1);
        return Uint8Array.from([...b.subarray(0, at), ...b.subarray(at + 1 + random(32))]);
    },
    (b) => {
        setWord(
            b,
            16,
            pick([
                0,
                1,
                80,
                96,
                200,
                PROBE_SIZE,
                PROBE_SIZE + 1,
                MIB,
                256 * MIB,
                0xffffffff,
                random(0xffffffff),
            ]),
        );
        return b;
    },
    (b) => {
        if (b.length > 24) b[24] = random(256);
        return b;
    },
    (b) => {
        setWord(b, 25, pick([0, 4096, 1 << 16, 1 << 24, 0xffffffff]));
        return b;
    },
    (b) => {
        setWord(b, 8, random(4));
        return b;
    },
    (b) => {
        const other = pick(seeds);
        const at = random(b.length + 1);
        return Uint8Array.from([...b.subarray(0, at), ...other.subarray(random(other.length + 1))]);
    },
];

function mutate(seed) {
    let bytes = seed.slice();
    for (let n = 1 + random(4); n > 0; n--) {
        bytes = pick(MUTATIONS)(bytes);
    }
    return bytes;
}

// `bytes` as one of the kinds readReplay takes: { value, kind }.
function wrap(bytes, kind) {
    const inLarger = (offset) => {
        const buffer = new ArrayBuffer(offset + bytes.length + 5);
        new Uint8Array(buffer).set(bytes, offset);
        return buffer;
    };
    switch (kind) {
        case 0:
            return bytes.slice();
        case 1:
            return Buffer.from(bytes);
        case 2:
            return bytes.slice().buffer;
        case 3:
            return new DataView(inLarger(3), 3, bytes.length);
        case 4:
            return new Uint8Array(inLarger(7), 7, bytes.length);
        case 5: {
            const shared = new SharedArrayBuffer(bytes.length);
            new Uint8Array(shared).set(bytes);
            return shared;
        }
        case 6:
            return bytes.length % 2
                ? new Int8Array(inLarger(1), 1, bytes.length)
                : new Uint16Array(inLarger(8), 8, bytes.length / 2);
        default:
            return bytes.length % 8
                ? new Uint8ClampedArray(bytes)
                : new Float64Array(inLarger(16), 16, bytes.length / 8);
    }
}
const KINDS = 8;

const GOOD_OPTIONS = [
    () => undefined,
    () => ({}),
    () => ({ maxBodySize: pick([0, 1, 1024, PROBE_SIZE, MIB, 256 * MIB, 0xffffffff]) }),
    () => ({ maxDeckSize: pick([0, 46, 100, 4096, 0xffffffff]) }),
    () => ({ maxBodySize: pick([200, MIB]), maxDeckSize: pick([60, 1000]) }),
];
const BAD_OPTIONS = [
    null,
    7,
    'big',
    [],
    { maxBodySize: -1 },
    { maxBodySize: 1.5 },
    { maxBodySize: 2 ** 32 },
    { maxBodySize: NaN },
    { maxBodySize: '1' },
    { maxDeckSize: null },
    { maxDeckSize: 10n },
    { maxBodysize: 1 },
];
function detached() {
    const buffer = new ArrayBuffer(64);
    const view = new Uint8Array(buffer, 8);
    structuredClone(buffer, { transfer: [buffer] });
    return pick([buffer, view]);
}
const BAD_BYTES = [
    () => 'replay',
    () => 42,
    () => null,
    () => undefined,
    () => [1, 2, 3],
    () => ({ length: 0 }),
    () => new Blob([]),
    detached,
];

class Finding extends Error {}
function check(condition, what) {
    if (!condition) {
        throw new Finding(what);
    }
}

// The header's body size as the core reads it: a file shorter than its header reads zeros.
function headerBodySize(bytes) {
    const header = new Uint8Array(32);
    header.set(bytes.subarray(0, 32));
    return new DataView(header.buffer).getUint32(16, true);
}

function deckText(deck) {
    const lines = (codes) => Array.from(codes, (code) => `${code}\r\n`).join('');
    return `#created by Pelmora(Lunzetta)\r\n#main\r\n${lines(deck.main)}#extra\r\n${lines(deck.extra)}`;
}

function ownArray(array, Type) {
    return (
        array instanceof Type &&
        array.byteOffset === 0 &&
        array.buffer.byteLength === array.byteLength &&
        !(array.buffer instanceof SharedArrayBuffer)
    );
}

function checkResult(result, bytes, options = {}) {
    check(Object.keys(result).sort().join() === KEYS, 'the result has other fields');
    check(OUTCOMES.includes(result.outcome), `no such outcome ${result.outcome}`);
    check(
        (result.tooLarge === null) === (result.outcome !== 'too-large') &&
            (result.tooLarge === null || REASONS.includes(result.tooLarge)),
        'the reason is wrong',
    );
    check(
        (result.message === null) === (result.outcome === 'converted') &&
            (result.message === null ||
                (typeof result.message === 'string' &&
                    result.message !== '' &&
                    !/[\n\r]/.test(result.message))),
        'the message is not one line',
    );
    check(Array.isArray(result.decks), 'the decks are no array');
    if (result.tooLarge === 'file-memory') {
        check(
            result.declaredBodyBytes === null &&
                result.unpackedBodyBytes === null &&
                result.declaredDecks === null &&
                result.decks.length === 0,
            'nothing is read of a file',
        );
        return;
    }
    check(result.declaredBodyBytes === headerBodySize(bytes), "the body size is not the header's");
    check(
        Number.isInteger(result.unpackedBodyBytes) &&
            result.unpackedBodyBytes <= result.declaredBodyBytes,
        'more unpacked than declared',
    );
    check([0, 2, 4].includes(result.declaredDecks), 'the deck count is not 0, 2 or 4');
    check(result.decks.length <= result.declaredDecks, 'more decks than declared');
    check(
        result.outcome !== 'converted' || result.decks.length === result.declaredDecks,
        'converted with decks missing',
    );
    const maxBodySize = options.maxBodySize ?? 256 * MIB;
    check(
        result.declaredBodyBytes <= maxBodySize ||
            ['too-large', 'not-a-replay', 'damaged'].includes(result.outcome),
        'a body over the limit was read',
    );
    let codeBytes = 0;
    let textBytes = 0;
    result.decks.forEach((deck, i) => {
        check(Object.keys(deck).sort().join() === DECK_KEYS, 'a deck has other fields');
        check(deck.number === i + 1, 'the decks are not numbered in order');
        check(
            ownArray(deck.main, Uint32Array) &&
                ownArray(deck.extra, Uint32Array) &&
                deck.main.buffer !== deck.extra.buffer,
            'the codes are not copies of their own',
        );
        codeBytes += 4 * (deck.main.length + deck.extra.length + 2);
        if (deck.text === null) {
            check(
                deck.state === 'write-failed' && typeof deck.message === 'string',
                'an unmade deck says nothing',
            );
            return;
        }
        check(deck.state === 'written' && deck.message === null, 'a written deck is not said so');
        check(ownArray(deck.text, Uint8Array), 'the text is not a copy of its own');
        check(
            Buffer.from(deck.text).toString('latin1') === deckText(deck),
            'the text does not hold the codes',
        );
        textBytes += deck.text.length;
    });
    check(codeBytes <= result.unpackedBodyBytes, 'the decks are larger than the body');
    check(
        result.outcome === 'too-large' || textBytes <= (options.maxDeckSize ?? 4 * MIB),
        'the deck texts pass the limit',
    );
}

// What a result held, as plain values, to find it changed by a later call.
const snapshot = (result) =>
    JSON.stringify(result, (key, value) => (ArrayBuffer.isView(value) ? Array.from(value) : value));

const converter = await createConverter({ maxMemory: MAX_MEMORY });
const inUse = converter.testOnlyBytesInUse();
let previous = null;
let calls = 0;

// One call; gives a description of what went wrong, or null.
function call(bytes, value, options, bad) {
    const before = Buffer.from(bytes);
    let result;
    try {
        result = converter.readReplay(value, options);
        check(!bad, 'bad arguments were taken');
        checkResult(result, bytes, options);
    } catch (error) {
        if (error instanceof Finding) {
            return error.message;
        }
        if (!bad || !(error instanceof TypeError)) {
            return `it threw ${error?.name}: ${error?.message}`;
        }
    } finally {
        calls++;
    }
    if (converter.testOnlyBytesInUse() !== inUse) {
        return `${converter.testOnlyBytesInUse() - inUse} bytes left in use`;
    }
    if (!before.equals(Buffer.from(bytes))) {
        return "the caller's bytes changed";
    }
    if (previous && snapshot(previous.result) !== previous.held) {
        return 'the result before changed';
    }
    if (result) {
        previous = { result, held: snapshot(result) };
    }
    return null;
}

function report(what, bytes, how) {
    mkdirSync(findings, { recursive: true });
    const file = path.join(findings, `crash-${calls}`);
    writeFileSync(file, bytes);
    console.error(`wasm_converter: FINDING at call ${calls} (${how}): ${what}; input in ${file}`);
    process.exit(1);
}

for (const bytes of seeds) {
    for (let kind = 0; kind < KINDS; kind++) {
        const what = call(bytes, wrap(bytes, kind), undefined, false);
        if (what) {
            report(what, bytes, `kind ${kind}`);
        }
    }
}
const replayed = calls;
const start = performance.now();
let mutated = 0;
while (performance.now() - start < seconds * 1000) {
    const bytes = mutate(pick(seeds));
    const kind = random(KINDS);
    let value = wrap(bytes, kind);
    let options = pick(GOOD_OPTIONS)();
    let bad = false;
    if (random(10) === 0) {
        bad = true;
        if (random(2)) {
            options = pick(BAD_OPTIONS);
        } else {
            value = pick(BAD_BYTES)();
        }
    }
    const what = call(bytes, value, options, bad);
    if (what) {
        report(what, bytes, `kind ${kind}, options ${JSON.stringify(options)}, bad ${bad}`);
    }
    mutated++;
}
const elapsed = (performance.now() - start) / 1000;
console.log(
    `fuzz wasm_converter: ${replayed} calls replayed the corpus; ${mutated} executions` +
        ` in ${seconds} s (${elapsed > 0 ? Math.round(mutated / elapsed) : 0}/s)`,
);
