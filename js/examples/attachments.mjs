// A chat bot's handler for an uploaded replay: its deck files as named attachments, and a
// line for the reply when the replay is not whole. Replays are read in a pool of workers, so
// that no stranger's file blocks the bot, and none for more than the pool's time limit.
import { createConverterPool, deckFileName } from 'pelmora';

// The most deck text a reply attaches; a real deck's text is under 2 KB.
const MAX_ATTACHED_BYTES = 1024 * 1024;

const pool = await createConverterPool();

/**
 * @param {string} fileName the uploaded file's name
 * @param {Uint8Array} bytes its bytes
 */
export async function replayToDecks(fileName, bytes) {
    let result;
    try {
        result = await pool.readReplay(bytes, { maxDeckSize: MAX_ATTACHED_BYTES });
    } catch (error) {
        const timedOut = /** @type {{ code?: string }} */ (error).code === 'timeout';
        return {
            reply: timedOut ? 'that replay took too long to read' : String(error),
            attachments: [],
        };
    }
    if (result.tooLarge === 'deck-limit') {
        return { reply: 'its deck text is too large for a chat message', attachments: [] };
    }
    const attachments = [];
    for (const deck of result.decks) {
        if (deck.text !== null) {
            attachments.push({ name: deckFileName(fileName, deck.number), data: deck.text });
        }
    }
    return { reply: result.message ?? `${attachments.length} deck files`, attachments };
}

// Ends the pool's workers, so that the bot's process can exit.
export function closeReplays() {
    return pool.close();
}
