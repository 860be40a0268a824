// One worker of a converter pool: its converter from the core the pool hands it, then each
// replay's bytes in and the result out, the result's arrays transferred.
import { instantiateOptions, startConverter } from '../wasm/converter.js';

const WHERE = 'createConverterPool';

function transferList(result) {
    return result.decks.flatMap((deck) => [
        deck.main.buffer,
        deck.extra.buffer,
        ...(deck.text ? [deck.text.buffer] : []),
    ]);
}

// `post(message, transfer)` answers the pool, and `listen` is given what takes its messages.
// The worker says when it listens, since Deno drops what is posted to a worker before then.
export function serve(post, listen) {
    let converter = null;
    listen(async (message) => {
        if (message.type === 'start') {
            try {
                converter = await startConverter(
                    { maxMemory: message.maxMemory },
                    () => instantiateOptions({ file: message.file, source: message.source }, WHERE),
                    WHERE,
                );
                post({ type: 'ready' });
            } catch (error) {
                post({ type: 'failed', message: error.message });
            }
            return;
        }
        try {
            const result = converter.readReplay(message.bytes, message.options);
            post({ id: message.id, result }, transferList(result));
        } catch (error) {
            post({ id: message.id, error: error.message });
        }
    });
    post({ type: 'listening' });
}
