// The converter over one instance of the WebAssembly core: the checks of its arguments, a
// replay's bytes copied into the core's memory, and the core's report copied out of it; and,
// for a caller that keeps a budget, what a replay may take and what the core holds.
import {
    BLOCK,
    DEFAULT_MAX_DECK_SIZE,
    DEFAULT_PACKAGE_MAX_BODY_SIZE,
    DEFAULT_PACKAGE_MAX_MEMORY,
    MAX_DECK_RECORDS,
    NO_BODY_LIMIT,
    OUTCOME,
    OUTCOME_WORDS,
    RECORD,
    REPLAY_HEADER_SIZE,
    REPORT,
    TOO_LARGE_WORDS,
} from './core_constants.js';
import createPelmoraWasm from './pelmora.js';
import { replayMessage, UNMADE_DECK_MESSAGE } from './replay_messages.js';

const MIB = 1024 * 1024;
const WASM_PAGE_SIZE = 64 * 1024;
// The memory the core is linked for (CMakeLists.txt here): it starts at the one and may be capped
// anywhere up to the other.
const INITIAL_MEMORY = 16 * MIB;
const MAXIMUM_MEMORY = 2048 * MIB;
// A file's size goes into the core as 32 bits.
const MAX_FILE_SIZE = 0xffffffff;

// The built-in getters read a value's internal slots, whatever realm made it (a worker's, a vm
// context's) and whatever properties it fakes.
function getters(prototype, names) {
    return names.map((name) => Object.getOwnPropertyDescriptor(prototype, name).get);
}
const TYPED_ARRAY = Object.getPrototypeOf(Uint8Array.prototype);
const [typedArrayName] = getters(TYPED_ARRAY, [Symbol.toStringTag]);
const VIEW_SLOTS = ['buffer', 'byteOffset', 'byteLength'];
const TYPED_ARRAY_SLOTS = getters(TYPED_ARRAY, VIEW_SLOTS);
const DATA_VIEW_SLOTS = getters(DataView.prototype, VIEW_SLOTS);
// SharedArrayBuffer is missing from a page that is not cross-origin isolated.
const BUFFER_LENGTHS = [ArrayBuffer, globalThis.SharedArrayBuffer]
    .filter((kind) => typeof kind === 'function')
    .map((kind) => getters(kind.prototype, ['byteLength'])[0]);

// A Uint8Array, or a Buffer, of this realm or another.
function isUint8Array(value) {
    return typedArrayName.call(value) === 'Uint8Array';
}

// The byte length of an ArrayBuffer or a SharedArrayBuffer, or -1 for anything else.
function bufferLength(value) {
    for (const byteLength of BUFFER_LENGTHS) {
        try {
            return byteLength.call(value);
        } catch {
            // Not a buffer of this kind.
        }
    }
    return -1;
}

// A detached buffer has no bytes and takes no view; an empty one that is not detached takes one.
function isDetached(buffer) {
    if (bufferLength(buffer) !== 0) {
        return false;
    }
    try {
        new Uint8Array(buffer);
        return false;
    } catch {
        return true;
    }
}

// The bytes `value` holds, as TextDecoder reads them, in a Uint8Array over them: an
// ArrayBuffer or a SharedArrayBuffer whole, a typed array (a Buffer among them) or a DataView
// as the bytes it views. Checked before the core is given anything, so that a detached buffer
// takes none of its memory.
export function replayBytes(value, where) {
    const slots = !ArrayBuffer.isView(value)
        ? null
        : typedArrayName.call(value) === undefined
          ? DATA_VIEW_SLOTS
          : TYPED_ARRAY_SLOTS;
    const buffer = slots ? slots[0].call(value) : value;
    if (bufferLength(buffer) === -1) {
        throw new TypeError(
            `${where}: the replay's bytes must be a Uint8Array, an ArrayBuffer ` +
                'or another ArrayBufferView',
        );
    }
    if (isDetached(buffer)) {
        throw new TypeError(
            `${where}: the replay's buffer is detached (transferred or ` +
                'closed), so its bytes are gone',
        );
    }
    return slots
        ? new Uint8Array(buffer, slots[1].call(value), slots[2].call(value))
        : new Uint8Array(buffer);
}

// `options` as given, or {} when left out; any name but `known` is a mistake.
export function checkOptions(options, known, where) {
    if (options === undefined) {
        return {};
    }
    if (options === null || typeof options !== 'object' || Array.isArray(options)) {
        throw new TypeError(`${where}: the options must be an object`);
    }
    for (const name of Object.keys(options)) {
        if (!known.includes(name)) {
            throw new TypeError(
                `${where}: there is no option ${name}; there are ${known.join(', ')}`,
            );
        }
    }
    return options;
}

export function checkByteCount(value, low, high, what) {
    if (!Number.isInteger(value) || value < low || value > high) {
        throw new TypeError(`${what} must be a whole number of bytes from ${low} to ${high}`);
    }
    return value;
}

// The options readReplay and createConverter take, by name.
export const READ_OPTIONS = /** @type {const} */ (['maxBodySize', 'maxDeckSize']);
export const CONVERTER_OPTIONS = /** @type {const} */ (['maxMemory', 'wasm']);

// readReplay's options, checked: those given, as given.
export function checkReadOptions(options, where) {
    const checked = checkOptions(options, READ_OPTIONS, where);
    for (const name of READ_OPTIONS) {
        if (checked[name] !== undefined) {
            checkByteCount(checked[name], 0, NO_BODY_LIMIT, `${where}: ${name}`);
        }
    }
    return checked;
}

export function deckFileName(replayName, number) {
    if (typeof replayName !== 'string') {
        throw new TypeError('deckFileName: the replay name must be a string');
    }
    if (!Number.isInteger(number) || number < 1 || number > MAX_DECK_RECORDS) {
        throw new TypeError(`deckFileName: the deck number must be 1 to ${MAX_DECK_RECORDS}`);
    }
    return `${replayName}${number}.ydk`;
}

// `count` card codes at `at` in the core's memory, copied out. The records lie at multiples
// of four bytes in the body, so they are whole words of the memory.
function copyCodes(heap, at, count) {
    return new Uint32Array(heap.buffer, at, count).slice();
}

function copyDecks(heap, words, writeFailed) {
    const decks = [];
    for (let i = 0; i < words[REPORT.deckCount]; i++) {
        const record = REPORT.decks + i * RECORD.words;
        const textAt = words[BLOCK.texts + i];
        const made = textAt !== 0;
        decks.push({
            number: i + 1,
            main: copyCodes(
                heap,
                words[record + RECORD.mainCodes],
                words[record + RECORD.mainCount],
            ),
            extra: copyCodes(
                heap,
                words[record + RECORD.extraCodes],
                words[record + RECORD.extraCount],
            ),
            text: made ? heap.slice(textAt, textAt + words[BLOCK.textLengths + i]) : null,
            state: made ? 'written' : writeFailed,
            message: made ? null : UNMADE_DECK_MESSAGE,
        });
    }
    return decks;
}

function makeConverter(core) {
    const defaultMaxDeckSize = DEFAULT_MAX_DECK_SIZE;
    const defaultMaxBodySize = DEFAULT_PACKAGE_MAX_BODY_SIZE;
    const tooLarge = OUTCOME_WORDS[OUTCOME.TOO_LARGE];
    const writeFailed = OUTCOME_WORDS[OUTCOME.WRITE_FAILED];

    // No load buffer (or not even the report's block) for the file: nothing of it was read.
    function fileTooLarge(fileSize) {
        return {
            outcome: tooLarge,
            declaredBodyBytes: null,
            unpackedBodyBytes: null,
            declaredDecks: null,
            decks: /** @type {never[]} */ ([]),
            tooLarge: 'file-memory',
            message: replayMessage({ outcome: tooLarge, fileSize }),
        };
    }

    function copyReport(words, limits) {
        const decks = copyDecks(core.HEAPU8, words, writeFailed);
        const unmade = decks.filter((deck) => deck.text === null).map((deck) => deck.number);
        const read = words[REPORT.outcome];
        const outcome = read === OUTCOME.CONVERTED && unmade.length ? OUTCOME.WRITE_FAILED : read;
        const reason = TOO_LARGE_WORDS[words[REPORT.tooLarge]];
        const result = {
            outcome: OUTCOME_WORDS[outcome],
            declaredBodyBytes: words[REPORT.declaredBodyBytes],
            unpackedBodyBytes: words[REPORT.unpackedBodyBytes],
            declaredDecks: words[REPORT.declaredDecks],
            decks,
            tooLarge: outcome === OUTCOME.TOO_LARGE ? reason : null,
            message: null,
        };
        result.message = replayMessage({ ...result, deckCount: decks.length, ...limits, unmade });
        return result;
    }

    // The bytes and the limits of a call named `where`, checked.
    function replayArguments(bytes, options, where) {
        if (!isUint8Array(bytes)) {
            throw new TypeError(`${where}: the replay's bytes must be a Uint8Array`);
        }
        replayBytes(bytes, where);
        const { maxBodySize = defaultMaxBodySize, maxDeckSize = defaultMaxDeckSize } =
            checkReadOptions(options, where);
        return { maxBodySize, maxDeckSize };
    }

    function readReplay(value, options) {
        const bytes = replayBytes(value, 'readReplay');
        const limits = replayArguments(bytes, options, 'readReplay');

        const loadBuffer =
            bytes.length <= MAX_FILE_SIZE ? core._PelmoraNewLoadBuffer(bytes.length) : 0;
        if (!loadBuffer) {
            return fileTooLarge(bytes.length);
        }
        // Taken after the allocation, which may have grown the memory under an older view.
        core.HEAPU8.set(bytes, loadBuffer);
        const at = core._PelmoraReadReplay(
            loadBuffer,
            bytes.length,
            limits.maxBodySize,
            limits.maxDeckSize,
        );
        if (!at) {
            return fileTooLarge(bytes.length);
        }
        try {
            return copyReport(new Uint32Array(core.HEAPU8.buffer, at, BLOCK.words).slice(), limits);
        } finally {
            core._PelmoraFreeReplay(at);
        }
    }

    // The core reads a file's header in its scratch, before any buffer of the file's size.
    function withHeader(bytes) {
        core.HEAPU8.set(bytes.subarray(0, REPLAY_HEADER_SIZE), core._PelmoraHeaderScratch());
        return Math.min(bytes.length, MAX_FILE_SIZE);
    }

    // The most bytes that reading `bytes` under the options may take, from their header
    // alone: in the core's memory, and in the copies readReplay gives and the caller's bytes.
    function replayNeed(bytes, options) {
        const { maxBodySize } = replayArguments(bytes, options, 'replayNeed');
        return core._PelmoraReplayNeed(withHeader(bytes), maxBodySize);
    }

    function declaredBodyBytes(bytes) {
        replayArguments(bytes, undefined, 'declaredBodyBytes');
        return core._PelmoraDeclaredBodySize(withHeader(bytes)) >>> 0;
    }

    // The core's memory in bytes, which only grows.
    function memoryBytes() {
        return core.HEAPU8.buffer.byteLength;
    }

    // Not part of the API: the allocator's bytes in use, for the package's own tests.
    function testOnlyBytesInUse() {
        return core._PelmoraTestOnlyBytesInUse() >>> 0;
    }

    return Object.freeze({
        readReplay,
        replayNeed,
        declaredBodyBytes,
        memoryBytes,
        defaultMaxDeckSize,
        testOnlyBytesInUse,
    });
}

// The core's file, from the `wasm` option or, left out, from `entry.defaultFile()` (a URL or
// a path in the package): a compiled WebAssembly.Module or its bytes, with the file's name
// for messages. A string or a URL is read by `entry.read`, which gives the bytes or a fetch
// Response. A value of no such kind is a TypeError; a file that cannot be had, an Error that
// names it and the option.
export async function coreFile(wasm, entry, where) {
    let file = wasm === undefined ? "the package's own pelmora.wasm" : 'what the wasm option gives';
    try {
        let source = wasm === undefined ? entry.defaultFile() : await wasm;
        if (typeof source === 'string' || source instanceof URL) {
            file = String(source);
            source = await entry.read(source);
        }
        if (isResponse(source)) {
            file = source.url || file;
            if (!source.ok) {
                throw new Error(`HTTP status ${source.status}`);
            }
            source = new Uint8Array(await source.arrayBuffer());
        }
        if (isWasmModule(source)) {
            return { file, source };
        }
        if (bufferLength(source) === -1 && !isUint8Array(source)) {
            throw new TypeError(
                `${where}: the wasm option must be a URL or a string, the ` +
                    'bytes (an ArrayBuffer or a Uint8Array), a WebAssembly.Module, a fetch Response ' +
                    'or a promise of one of these',
            );
        }
        return { file, source: isUint8Array(source) ? source : new Uint8Array(source) };
    } catch (error) {
        throw error instanceof TypeError && error.message.startsWith(where)
            ? error
            : loadError(where, file, error);
    }
}

function isResponse(value) {
    return (
        value !== null &&
        typeof value === 'object' &&
        typeof value.arrayBuffer === 'function' &&
        typeof value.ok === 'boolean'
    );
}

// A module of this realm or another's, as a worker's message brings it.
function isWasmModule(value) {
    return Object.prototype.toString.call(value) === '[object WebAssembly.Module]';
}

function loadError(where, file, cause) {
    const reason = cause instanceof Error ? cause.message : String(cause);
    return new Error(
        `${where}: cannot load the core from ${file} (${reason}); give its URL, ` +
            'its bytes or its WebAssembly.Module in the wasm option',
        { cause },
    );
}

// `coreFile`'s result compiled, so that every instance made from it shares one compiled core:
// a module as it is, the bytes compiled; bytes that are no module are an Error as coreFile's.
export async function compileCore({ file, source }, where) {
    try {
        return { file, source: isWasmModule(source) ? source : await WebAssembly.compile(source) };
    } catch (error) {
        throw loadError(where, file, error);
    }
}

// The glue's options that instantiate the core from `coreFile`'s result, with a promise that
// rejects when it cannot be: the glue itself would abort, or wait for ever.
export async function instantiateOptions(core, where) {
    const { file, source: module } = await compileCore(core, where);
    let fail;
    const failed = new Promise((resolve, reject) => {
        fail = reject;
    });
    return {
        failed,
        glue: {
            // Kept from the glue's own default, which builds a URL that a bundle may not have.
            locateFile: (name) => name,
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(module, imports).then(
                    (instance) => receive(instance),
                    (error) => fail(loadError(where, file, error)),
                );
                return {};
            },
        },
    };
}

// A converter over a fresh instance of the core, its memory capped at `maxMemory`; the glue is
// given `wasmSource(wasm)`'s options besides: `instantiateOptions`'s, or none, for the glue's
// own way of loading the wasm from beside itself.
export async function startCore(options, wasmSource, where = 'createConverter') {
    const { maxMemory = MAXIMUM_MEMORY, wasm } = checkOptions(options, CONVERTER_OPTIONS, where);
    checkByteCount(maxMemory, INITIAL_MEMORY, MAXIMUM_MEMORY, `${where}: maxMemory`);
    const wasmMemory = new WebAssembly.Memory({
        initial: INITIAL_MEMORY / WASM_PAGE_SIZE,
        maximum: Math.floor(maxMemory / WASM_PAGE_SIZE),
    });
    const { glue = {}, failed = new Promise(() => {}) } = await wasmSource(wasm);
    const core = await Promise.race([createPelmoraWasm({ wasmMemory, ...glue }), failed]);
    return makeConverter(core);
}

// The converter as the package gives it, its memory capped at the package's default unless the
// options say otherwise: reading replays, and the tests' count.
export async function startConverter(options, wasmSource, where = 'createConverter') {
    const checked = checkOptions(options, ['maxMemory', 'wasm'], where);
    const { maxMemory = DEFAULT_PACKAGE_MAX_MEMORY } = checked;
    const { readReplay, testOnlyBytesInUse } = await startCore(
        { ...checked, maxMemory },
        wasmSource,
        where,
    );
    return Object.freeze({ readReplay, testOnlyBytesInUse });
}
