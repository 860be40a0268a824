// A file's bytes as the page reads them: through its stream, and not through its size or
// arrayBuffer(), which make Chromium look the file up synchronously, a fraction of a
// millisecond each that thousands of picked files turn into seconds of a frozen page. Only a
// file of more than one chunk, which is no small file, is asked its size: its chunks are then
// copied as they come into one buffer of that size, so that a file is never held twice.

// Gives the bytes of `file` as a Uint8Array; OVER_CAP when it has more than `cap` bytes (the
// rest is not read); null when the browser cannot read it. `hold` is told every byte the read
// holds, from the first chunk: `hold.count(bytes)` (fewer when negative), and
// `hold.room(bytes)` gives a promise that is kept once the read may hold that many more,
// which are then counted.
export const OVER_CAP = 'over-cap';

export async function fileBytes(file, cap, hold) {
    let reader = null;
    try {
        reader = file.stream().getReader();
        const first = await reader.read();
        if (first.done) {
            return new Uint8Array(0);
        }
        hold.count(first.value.length);
        const second = first.value.length > cap ? null : await reader.read();
        if (second && second.done) {
            return first.value;
        }
        const size = second ? file.size : Infinity;
        if (size > cap) {
            reader.cancel();
            return OVER_CAP;
        }
        hold.count(second.value.length);
        await hold.room(size);
        const bytes = new Uint8Array(size);
        bytes.set(first.value, 0);
        let at = first.value.length;
        hold.count(-at - second.value.length);
        for (let chunk = second.value; chunk; ) {
            // A file that grew since it was given cannot be read as it was.
            if (at + chunk.length > size) {
                reader.cancel();
                return null;
            }
            bytes.set(chunk, at);
            at += chunk.length;
            const next = await reader.read();
            chunk = next.done ? null : next.value;
        }
        return at === size ? bytes : bytes.subarray(0, at);
    } catch {
        return null;
    }
}
