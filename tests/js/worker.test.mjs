// The package in worker threads, several at once, each with a converter of its own: the same
// results as on the main thread.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { Worker } from 'node:worker_threads';

import { createConverter } from 'pelmora';

import { caseBytes, COMMAND_MAX_BODY_SIZE, nativeReports } from './cases.mjs';

const WORKERS = 4;

function convertIn(worker, bytes) {
    const result = once(worker, 'message');
    worker.postMessage({ bytes, maxBodySize: COMMAND_MAX_BODY_SIZE });
    return result.then(([message]) => message);
}

test(`${WORKERS} workers convert the table at once as the main thread does`, async () => {
    const converter = await createConverter();
    const files = nativeReports(COMMAND_MAX_BODY_SIZE)
        .replays.map((replay) => replay.file)
        .filter((file) => file.startsWith('page/'));
    const replays = await Promise.all(files.map((file) => caseBytes(file)));
    const workers = Array.from(
        { length: WORKERS },
        () => new Worker(new URL('./worker_convert.mjs', import.meta.url)),
    );
    const listening = Promise.all(workers.map((worker) => once(worker, 'message')));
    try {
        assert.deepEqual(
            await listening,
            workers.map(() => ['listening']),
        );
        const results = await Promise.all(
            workers.map(async (worker) => {
                const converted = [];
                for (const bytes of replays) {
                    converted.push(await convertIn(worker, bytes));
                }
                return converted;
            }),
        );
        for (const converted of results) {
            converted.forEach((result, index) => {
                assert.deepEqual(
                    result,
                    converter.readReplay(replays[index], { maxBodySize: COMMAND_MAX_BODY_SIZE }),
                    files[index],
                );
            });
        }
    } finally {
        await Promise.all(workers.map((worker) => worker.terminate()));
    }
});
