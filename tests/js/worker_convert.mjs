// A worker thread with a converter of its own: each message's bytes in, the result out. It
// says when it listens, since Deno drops what is posted to a worker before then.
import { parentPort } from 'node:worker_threads';

import { createConverter } from 'pelmora';

const converter = await createConverter();
parentPort.on('message', ({ bytes, maxBodySize }) => {
    parentPort.postMessage(converter.readReplay(bytes, { maxBodySize }));
});
parentPort.postMessage('listening');
