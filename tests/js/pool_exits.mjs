// A pool that converts a replay and is closed, after one whose workers could not instantiate
// the core: the process exits by itself.
import { createConverterPool } from 'pelmora';

const otherProgram = new WebAssembly.Module(
    new Uint8Array([
        0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 4, 1, 0x60, 0, 0, 2, 11, 1, 5, 0x6f, 0x74, 0x68, 0x65,
        0x72, 1, 0x66, 0, 0,
    ]),
);
await createConverterPool({ size: 4, wasm: otherProgram }).then(
    () => console.log('no failure'),
    () => {},
);
const pool = await createConverterPool({ size: 2 });
await pool.readReplay(new Uint8Array(100));
await pool.close();
console.log('closed');
