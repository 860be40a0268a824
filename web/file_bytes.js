// A file's bytes as the page reads them: through its stream, and not through its size or
// arrayBuffer(), which make Chromium look the file up synchronously, a fraction of a
// millisecond each that thousands of picked files turn into seconds of a frozen page.

// Gives the bytes of `file` as a Uint8Array; OVER_CAP once it has passed `cap` bytes (the
// rest is not read); null when the browser cannot read it.
export const OVER_CAP = 'over-cap';

export async function fileBytes(file, cap) {
    const chunks = [];
    let length = 0;
    try {
        const reader = file.stream().getReader();
        for (;;) {
            const { done, value } = await reader.read();
            if (done) {
                break;
            }
            length += value.length;
            if (length > cap) {
                reader.cancel();
                return OVER_CAP;
            }
            chunks.push(value);
        }
    } catch (error) {
        return null;
    }
    if (chunks.length === 1) {
        return chunks[0];
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    return bytes;
}
