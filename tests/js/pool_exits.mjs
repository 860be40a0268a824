// A pool that converts a replay and is closed: the process exits by itself.
import { createConverterPool } from 'pelmora';

const pool = await createConverterPool({ size: 2 });
await pool.readReplay(new Uint8Array(100));
await pool.close();
console.log('closed');
