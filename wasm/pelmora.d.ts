// The declarations of pelmora.js, the Emscripten glue the build makes beside pelmora.wasm
// (CMakeLists.txt here): a factory of instances of the core, with the entries wasm_entry.cpp
// keeps. Sizes and addresses are numbers; an address is an offset into HEAPU8.

export interface PelmoraCore {
    /** The core's memory; a fresh view after any allocation, as the memory may have grown. */
    readonly HEAPU8: Uint8Array;
    UTF8ToString(address: number): string;
    _PelmoraHeaderScratch(): number;
    _PelmoraDeclaredBodySize(fileSize: number): number;
    _PelmoraReplayNeed(fileSize: number, maxBodySize: number): number;
    _PelmoraNewLoadBuffer(fileSize: number): number;
    _PelmoraReadReplay(
        loadBuffer: number,
        length: number,
        maxBodySize: number,
        maxDeckSize: number,
    ): number;
    _PelmoraFreeReplay(replay: number): void;
    _PelmoraTestOnlyBytesInUse(): number;
}

export interface PelmoraGlueOptions {
    wasmMemory?: WebAssembly.Memory;
    locateFile?: (name: string) => string;
    instantiateWasm?: (
        imports: WebAssembly.Imports,
        receive: (instance: WebAssembly.Instance) => void,
    ) => object;
}

export default function createPelmoraWasm(options?: PelmoraGlueOptions): Promise<PelmoraCore>;
