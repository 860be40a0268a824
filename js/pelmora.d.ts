// The package's API: a converter over the WebAssembly core, and the deck files' names. The
// arrays it gives are copies, each over an ArrayBuffer of its own: typed-array generics, which
// TypeScript has from 5.7 on; pelmora-ts5.0.d.ts is this file without them, for 5.0 to 5.6.

/** What became of a replay: the command's JSON words, those the package can give. */
export type Outcome =
    | 'converted'
    | 'damaged'
    | 'not-a-replay'
    | 'short-body'
    | 'too-large'
    | 'write-failed';

export interface ConverterOptions {
    /**
     * The most bytes the converter's WebAssembly memory may grow to: a whole number from
     * 16 MiB (16777216) to 2 GiB (2147483648), used in 64 KiB pages. Default 268435456
     * (256 MiB).
     */
    maxMemory?: number;
    /**
     * The core, `pelmora.wasm`, for where the package cannot find it beside its module (a
     * bundle): its URL or path, its bytes, its compiled module, a fetch Response of it, or a
     * promise of any of these. Left out, the package reads or fetches its own file.
     */
    wasm?: WasmSource | Promise<WasmSource>;
}

/**
 * What the `wasm` option takes, by shape, so that no DOM or Node.js library is needed: a URL
 * or a path, a URL object, the bytes, a WebAssembly.Module (which has no members to tell it
 * by) or a fetch Response.
 */
export type WasmSource =
    | string
    | { readonly href: string }
    | ArrayBuffer
    | Uint8Array
    | WasmResponse
    | object;

/** A fetch Response of the core's file. */
export interface WasmResponse {
    readonly ok: boolean;
    readonly status: number;
    arrayBuffer(): Promise<ArrayBufferLike>;
}

export interface PoolOptions {
    /** The workers, each with a converter of its own: 1 to 64. Default the processors, at most 4. */
    size?: number;
    /** Each worker's `maxMemory`, as createConverter takes it. Default 268435456 (256 MiB). */
    maxMemory?: number;
    /**
     * The most milliseconds a call may run in its worker, 1 to 2147483647: past it the call
     * rejects with an Error whose `code` is `'timeout'`, and its worker is ended and replaced.
     * Default 5000.
     */
    timeLimit?: number;
    /** The core, as createConverter takes it; read once, and handed to each worker. */
    wasm?: WasmSource | Promise<WasmSource>;
}

/** Why a pool's call rejected, beside a TypeError for a wrong argument. */
export interface PoolError extends Error {
    /** `'timeout'` past the time limit, `'closed'` after close(), `'failed'` when the worker died. */
    code: 'timeout' | 'closed' | 'failed';
}

export interface ConverterPool {
    /** The workers. */
    readonly size: number;
    /**
     * readReplay in a worker: the bytes are copied at once; the result is readReplay's.
     * Rejects with a TypeError for wrong arguments, and with a PoolError.
     */
    readReplay(bytes: ArrayBufferLike | ArrayBufferView, options?: ReadOptions):
        Promise<ReplayResult>;
    /** Ends the workers, so that the process can exit; calls not yet answered reject. */
    close(): Promise<void>;
}

export interface ReadOptions {
    /**
     * A body declared over this many bytes is not reserved: the replay is `too-large`, whatever
     * its stream holds, unless the stream fails within its first 64 KiB (`not-a-replay` or
     * `damaged`). A whole number from 0 to 4294967295, which reserves any body. Default
     * 67108864 (64 MiB).
     */
    maxBodySize?: number;
    /**
     * A replay whose decks' texts take more than this many bytes in all is `too-large`, and
     * none of its decks is given. A whole number from 0 to 4294967295. Default 4194304
     * (4 MiB); a real deck's text is under 2 KB.
     */
    maxDeckSize?: number;
}

/** Why a replay is `too-large`. */
export type TooLargeReason =
    | 'body-limit'
    | 'deck-limit'
    | 'body-memory'
    | 'decoder-memory'
    | 'file-memory';

interface DeckCodes {
    /** 1 for the first deck of the replay, up to 4. */
    number: 1 | 2 | 3 | 4;
    /** The main deck's card codes, in their order in the replay. */
    main: Uint32Array<ArrayBuffer>;
    /** The extra deck's card codes. */
    extra: Uint32Array<ArrayBuffer>;
}

/** A deck with its deck file's bytes. */
export interface WrittenDeck extends DeckCodes {
    /** The deck file's exact bytes, as the Windows program writes them. */
    text: Uint8Array<ArrayBuffer>;
    state: 'written';
    message: null;
}

/** A deck read from the body whose text could not be built. */
export interface WriteFailedDeck extends DeckCodes {
    text: null;
    state: 'write-failed';
    /** Why, in words. */
    message: string;
}

export type Deck = WrittenDeck | WriteFailedDeck;

export interface ReplayResult {
    outcome: Outcome;
    /** The header's body size; null when the file got no memory at all. */
    declaredBodyBytes: number | null;
    /** The body's bytes that unpacked good; null when the file got no memory at all. */
    unpackedBodyBytes: number | null;
    /** 2 or 4, or 0 when the body ends before its deck count; null as above. */
    declaredDecks: number | null;
    /** The decks read whole, in order. */
    decks: Deck[];
    /** Why it is `too-large`: over `maxBodySize` or `maxDeckSize`, or no memory for its
     * body, the decoder's tables or the file; null for any other outcome. */
    tooLarge: TooLargeReason | null;
    /** One line in words when the outcome is not `converted`, else null. */
    message: string | null;
}

export interface Converter {
    /**
     * Reads one replay file's bytes: a Uint8Array or a Buffer, an ArrayBuffer or a
     * SharedArrayBuffer whole, or the bytes any other typed array or DataView views, as
     * TextDecoder reads them. Bad bytes never throw: they give an outcome. Throws a TypeError
     * when `bytes` is none of these, when its buffer is detached, or when an option is wrong.
     */
    readReplay(bytes: ArrayBufferLike | ArrayBufferView, options?: ReadOptions): ReplayResult;
}

/**
 * Loads the core into a converter of its own. Rejects with a TypeError when an option is
 * wrong, and with an Error that names the file and the `wasm` option when the core cannot be
 * loaded.
 */
export function createConverter(options?: ConverterOptions): Promise<Converter>;

/**
 * Starts `size` workers, each with a converter, once the core is loaded and compiled; resolves
 * when the first has its converter. Rejects as createConverter does.
 */
export function createConverterPool(options?: PoolOptions): Promise<ConverterPool>;

/**
 * The name of deck `number` (1 to 4) of the replay named `replayName`, as the Windows program
 * names it: the whole name, the number, ".ydk". Throws a TypeError for anything else.
 */
export function deckFileName(replayName: string, number: number): string;
