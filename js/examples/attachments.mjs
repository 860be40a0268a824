// A chat bot's handler for an uploaded replay: its deck files as named attachments, and a
// line for the reply when the replay is not whole.
import { createConverter, deckFileName } from 'pelmora';

const converter = await createConverter();

/**
 * @param {string} fileName the uploaded file's name
 * @param {Uint8Array} bytes its bytes
 */
export function replayToDecks(fileName, bytes) {
    const result = converter.readReplay(bytes);
    const attachments = [];
    for (const deck of result.decks) {
        if (deck.text !== null) {
            attachments.push({ name: deckFileName(fileName, deck.number), data: deck.text });
        }
    }
    return { reply: result.message ?? `${attachments.length} deck files`, attachments };
}
