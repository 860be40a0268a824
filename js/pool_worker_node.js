// A converter pool's worker as a worker thread (Node.js, Bun, Deno), made with its start
// message as its workerData.
import { parentPort, workerData } from 'node:worker_threads';

import { serve } from './pool_worker.js';

serve(
    (message, transfer) => parentPort.postMessage(message, transfer),
    (handle) => parentPort.on('message', handle),
    workerData,
);
