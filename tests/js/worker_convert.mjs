// A worker thread with a converter of its own: each message's bytes in, the result out.
import { parentPort } from 'node:worker_threads';

import { createConverter } from 'pelmora';

const converter = await createConverter();
parentPort.on('message', ({ bytes, maxBodySize }) => {
    parentPort.postMessage(converter.readReplay(bytes, { maxBodySize }));
});
