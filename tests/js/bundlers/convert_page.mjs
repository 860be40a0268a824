// What each bundled page does: converts the replays that replays.json names, fetched from
// beside the page, and leaves each one's outcome and deck files (base64) in window.results,
// or the error that stopped it in window.failure.
export async function convertPage(createConverter, deckFileName) {
    try {
        const converter = await createConverter();
        const names = await (await fetch('replays.json')).json();
        const results = {};
        for (const name of names) {
            const result = converter.readReplay(await (await fetch(name)).arrayBuffer());
            const decks = result.decks.map((deck) => [
                deckFileName(name, deck.number),
                btoa(Array.from(deck.text, (byte) => String.fromCharCode(byte)).join('')),
            ]);
            results[name] = { outcome: result.outcome, decks: Object.fromEntries(decks) };
        }
        window.results = results;
    } catch (error) {
        window.failure = String(error);
    }
}
