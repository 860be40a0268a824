// "Download all"'s zip of the deck files offered, each under its zip path: made by a worker
// of its own (zip_worker.js) and taken from it a part at a time, in order.

// Makes the zip of `decks` ([{ zipPath, text }]): `onProgress(done)` as files go in, and
// `onPart(part)` for each part of the zip, in order; a promise that `onPart` gives is waited
// for before the next part. Gives a promise kept once the last part is taken.
export function makeZip(decks, onProgress, onPart) {
    return new Promise((resolve, reject) => {
        const worker = new Worker('zip_worker.js', { type: 'module' });
        let taken = Promise.resolve();
        const failed = (message) => {
            worker.terminate();
            reject(new Error(message));
        };
        worker.addEventListener('message', ({ data }) => {
            if (data.type === 'progress') {
                onProgress(data.done);
            } else if (data.type === 'part') {
                taken = taken.then(() => onPart(data.part));
                if (data.final) {
                    worker.terminate();
                    taken.then(resolve, reject);
                }
            } else {
                failed(data.message);
            }
        });
        worker.addEventListener('error', (event) => failed(event.message));
        worker.postMessage({
            entries: decks.map(({ zipPath, text }) => ({ path: zipPath, text })),
        });
    });
}
