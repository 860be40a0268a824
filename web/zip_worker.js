// The worker that makes "Download all"'s zip: deflates the deck files it is given one after
// another, each under its path, and posts the zip back a part at a time, and how many files
// are in so far, so that the page stays responsive however many there are. Entries are marked
// as made on Unix, regular files of mode 644: with the UTF-8 flag that the zip library sets,
// Info-ZIP's unzip, like every other reader, then shows the names as they are.
import { Zip, ZipPassThrough, deflateSync } from './node_modules/fflate/esm/browser.js';

const MADE_ON_UNIX = 3;
const REGULAR_FILE_644 = 0o100644 << 16;
const DEFLATED = 8;
const LEVEL = 6;
// The zip is posted in parts of about this many bytes, and the count every this many files.
const PART_BYTES = 1024 * 1024;
const PROGRESS_FILES = 100;

// An entry whose text is deflated in one go, as each text comes whole: the library's
// streaming deflater sets up a window of its own for each file, which for 10,000 small files
// took four times as long.
function deflatedEntry(path) {
    const file = new ZipPassThrough(path);
    file.compression = DEFLATED;
    // The library's own hook for an entry's bytes, protected in its types.
    /** @type {{ process: (chunk: Uint8Array, final: boolean) => void }} */ (
        /** @type {unknown} */ (file)
    ).process = (chunk, final) => file.ondata(null, deflateSync(chunk, { level: LEVEL }), final);
    file.os = MADE_ON_UNIX;
    file.attrs = REGULAR_FILE_644;
    return file;
}

// Posts the chunks gathered as one part; `final` with the zip's last.
function postPart(chunks, final) {
    const part = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
        part.set(chunk, at);
        at += chunk.length;
    }
    self.postMessage({ type: 'part', part, final }, [part.buffer]);
}

// A message { entries: [{ path, text }] } gives messages { type: 'progress', done },
// { type: 'part', part, final } and, if the zip cannot be made, { type: 'failed', message }.
self.onmessage = (event) => {
    let chunks = [];
    let gathered = 0;
    const zip = new Zip((error, chunk, final) => {
        if (error) {
            self.postMessage({ type: 'failed', message: String(error) });
            return;
        }
        chunks.push(chunk);
        gathered += chunk.length;
        if (gathered >= PART_BYTES || final) {
            postPart(chunks, final);
            chunks = [];
            gathered = 0;
        }
    });
    const { entries } = event.data;
    entries.forEach(({ path, text }, i) => {
        const file = deflatedEntry(path);
        zip.add(file);
        file.push(text, true);
        if ((i + 1) % PROGRESS_FILES === 0) {
            self.postMessage({ type: 'progress', done: i + 1 });
        }
    });
    zip.end();
};
