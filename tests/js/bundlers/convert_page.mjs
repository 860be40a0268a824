// What each bundled page does: reads the replays that replays.json names, fetched from beside
// the page, with each reader it is given (a converter, a pool), and leaves each one's outcome
// and deck files (base64) in window.results[reader], or the error that stopped it in
// window.failure.
export async function convertPage(readers, deckFileName) {
    try {
        const names = await (await fetch('replays.json')).json();
        const results = {};
        for (const [reader, start] of Object.entries(readers)) {
            const converter = await start();
            results[reader] = {};
            for (const name of names) {
                const bytes = await (await fetch(name)).arrayBuffer();
                const result = await converter.readReplay(bytes);
                const decks = result.decks.map((deck) => [
                    deckFileName(name, deck.number),
                    btoa(Array.from(deck.text, (byte) => String.fromCharCode(byte)).join('')),
                ]);
                results[reader][name] = {
                    outcome: result.outcome,
                    decks: Object.fromEntries(decks),
                };
            }
            await converter.close?.();
        }
        window.results = results;
    } catch (error) {
        window.failure = String(error);
    }
}
