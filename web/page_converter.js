// The converter the page's workers use: the WebAssembly core (web/wasm_entry.cpp) behind a
// replay's bytes in and one plain result out. The one module that knows the core's exports.
import createPelmoraCore from './pelmora_core.js';

// The word offsets of the core's PageResult and PageDeck.
const RESULT = { outcomeWord: 0, declaredBodySize: 1, producedBodySize: 2,
    declaredDeckCount: 3, deckCount: 4, overBodyLimit: 5, decks: 6 };
const DECK = { mainCodes: 0, mainCount: 1, extraCodes: 2, extraCount: 3, text: 4,
    textLength: 5, suffix: 6, words: 8 };
const MAX_DECK_RECORDS = 4;
const RESULT_WORDS = RESULT.decks + MAX_DECK_RECORDS * DECK.words;
const HEADER_SIZE = 32;

// The codes of a deck as the page lists them: each code once, in the order it first appears,
// with how often it appears; no more than `listed` codes, so that a crafted deck of millions
// gives a short list (`total` says how many there are).
function codeList(core, at, total, listed) {
    const view = new DataView(core.HEAPU8.buffer, at, 4 * total);
    const positions = new Map();
    const pairs = [];
    for (let i = 0; i < total; i++) {
        const code = view.getUint32(4 * i, true);
        const position = positions.get(code);
        if (position !== undefined) {
            pairs[position + 1]++;
        } else if (positions.size < listed) {
            positions.set(code, pairs.length);
            pairs.push(code, 1);
        }
    }
    return { total, pairs: Uint32Array.from(pairs) };
}

function readDecks(core, at, words, listed) {
    const decks = [];
    for (let i = 0; i < words[RESULT.deckCount]; i++) {
        const deck = RESULT.decks + i * DECK.words;
        const textAt = words[deck + DECK.text];
        decks.push({
            number: i + 1,
            suffix: core.UTF8ToString(at + 4 * (deck + DECK.suffix)),
            main: codeList(core, words[deck + DECK.mainCodes], words[deck + DECK.mainCount], listed),
            extra: codeList(core, words[deck + DECK.extraCodes], words[deck + DECK.extraCount],
                listed),
            text: textAt ? core.HEAPU8.slice(textAt, textAt + words[deck + DECK.textLength]) : null,
        });
    }
    return decks;
}

// Gives { readReplay, replayNeed, declaredBodySize, memoryBytes } over a fresh core.
//   readReplay(bytes, { maxBodySize, listedCodes }): the core's report on a file's bytes,
//     { outcome, declaredBodySize, producedBodySize, declaredDeckCount, overBodyLimit, decks },
//     each deck { number, suffix, main, extra, text } (text null where it could not be
//     made), or null when the core had no memory even for its result;
//   replayNeed(bytes, { maxBodySize }): the most that reading them may take, in bytes;
//   declaredBodySize(bytes): the body size their header declares;
//   memoryBytes(): the core's memory, which only grows.
export async function createConverter() {
    const core = await createPelmoraCore();
    const header = core._PageHeaderScratch();
    const withHeader = (bytes) => core.HEAPU8.set(bytes.subarray(0, HEADER_SIZE), header);
    return {
        replayNeed(bytes, { maxBodySize }) {
            withHeader(bytes);
            return core._PageReplayNeed(bytes.length, maxBodySize >>> 0);
        },
        declaredBodySize(bytes) {
            withHeader(bytes);
            return core._PageDeclaredBodySize(bytes.length) >>> 0;
        },
        memoryBytes() {
            return core.HEAPU8.buffer.byteLength;
        },
        readReplay(bytes, { maxBodySize, listedCodes }) {
            const loadBuffer = core._PageLoadBuffer(bytes.length);
            if (!loadBuffer) {
                return null;
            }
            // Taken after the allocation, which may have grown the memory under an older view.
            core.HEAPU8.set(bytes, loadBuffer);
            const at = core._PageReadReplay(loadBuffer, bytes.length, maxBodySize >>> 0);
            if (!at) {
                return null;
            }
            const words = new Uint32Array(core.HEAPU8.buffer, at, RESULT_WORDS).slice();
            const result = {
                outcome: core.UTF8ToString(words[RESULT.outcomeWord]),
                declaredBodySize: words[RESULT.declaredBodySize],
                producedBodySize: words[RESULT.producedBodySize],
                declaredDeckCount: words[RESULT.declaredDeckCount],
                overBodyLimit: words[RESULT.overBodyLimit] !== 0,
                decks: readDecks(core, at, words, listedCodes),
            };
            core._PageReleaseReplay(at);
            return result;
        },
    };
}
