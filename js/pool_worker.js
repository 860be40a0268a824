// One worker of a converter pool: its converter from the compiled core the pool hands it, then
// each replay's bytes in and the result out, the result's arrays transferred.
import { instantiateOptions, startConverter } from '../wasm/converter.js';

const WHERE = 'createConverterPool';

function transferList(result) {
    const buffers = [];
    for (const deck of result.decks) {
        buffers.push(deck.main.buffer, deck.extra.buffer);
        if (deck.text) {
            buffers.push(deck.text.buffer);
        }
    }
    return buffers;
}

// `post(message, transfer)` answers the pool, and `listen` is given what takes its messages.
// The start message ({ maxMemory, file, source }) comes as `start`, where the worker is made
// with it, or as the first message.
export function serve(post, listen, start) {
    let converter = null;

    async function begin({ maxMemory, file, source }) {
        try {
            converter = await startConverter(
                { maxMemory },
                () => instantiateOptions({ file, source }, WHERE),
                WHERE,
            );
            post({ type: 'ready' });
        } catch (error) {
            post({ type: 'failed', message: error.message });
        }
    }

    listen((message) => {
        if (message.type === 'start') {
            begin(message);
            return;
        }
        try {
            const result = converter.readReplay(message.bytes, message.options);
            post({ id: message.id, result }, transferList(result));
        } catch (error) {
            post({ id: message.id, error: error.message });
        }
    });
    if (start) {
        begin(start);
    }
}
