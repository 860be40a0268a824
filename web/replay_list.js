// The list of replays on the page: rows added a slice of time at a time, in the order given;
// each row's decks filled in when it comes near the screen or near the focus; the words of
// another language put in place row by row, the rows on the screen first. Rows are grouped,
// a hundred to a group, so that a change to a few rows has the browser lay out their group
// rather than the whole list. So the page answers input and repaints throughout, however long
// the list.
import { fillRow, replayRow, wordRow } from './replay_rows.js';

// Rows are added, or given new words, for at most this long at a time.
const SLICE_MILLISECONDS = 8;
// Rows within this many screen heights above and below the screen are filled in.
const FILL_SCREENS = 1;
// Rows on either side of a focused row that are filled in, so that the keyboard always finds
// the next row's links.
const FOCUS_ROWS = 10;
const ROWS_PER_GROUP = 100;
// Rows given new words at a time: a hundred of those whose decks are not filled in, or ten of
// those that are, which take the browser some milliseconds each to lay out again.
const WORDING_SLICE = 100;
const FILLED_ROW_WORDING = 10;

// createReplayList(element, words, onAdded): `element` the list (role "list"), `words` the
// language of new rows, `onAdded()` after each slice of rows. Gives { rows, waiting(), add(replays),
// setWords(words), clear() }: `rows` the replays listed, in order, each with its row's nodes.
export function createReplayList(element, firstWords, onAdded) {
    const rows = [];
    const queued = [];
    const byRow = new WeakMap();
    let words = firstWords;
    let group = null;
    let adding = false;
    let fillScheduled = false;
    let wording = 0; // the language pass under way; a newer one ends the older

    function addSlice() {
        const started = performance.now();
        while (queued.length && performance.now() - started < SLICE_MILLISECONDS) {
            if (rows.length % ROWS_PER_GROUP === 0) {
                group = document.createElement('div');
                group.className = 'rows';
                group.setAttribute('role', 'none');
                element.append(group);
            }
            const replay = queued.shift();
            replay.index = rows.length;
            rows.push(replay);
            const row = replayRow(replay, words);
            byRow.set(row, replay);
            group.append(row);
        }
        scheduleFill();
        adding = queued.length > 0;
        if (adding) {
            setTimeout(addSlice, 0);
        }
        onAdded();
    }

    function rowBox(index) {
        return rows[index].rowNodes.row.getBoundingClientRect();
    }

    // The first row that ends below `y` (screen coordinates), by bisection.
    function firstEndingBelow(y) {
        let low = 0;
        let high = rows.length;
        while (low < high) {
            const middle = (low + high) >> 1;
            if (rowBox(middle).bottom < y) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

    // The rows near the screen, as [first, end).
    function nearScreen() {
        const height = window.innerHeight;
        const first = firstEndingBelow(-FILL_SCREENS * height);
        let end = first;
        while (end < rows.length && rowBox(end).top < (1 + FILL_SCREENS) * height) {
            end++;
        }
        return [first, end];
    }

    // Rows are measured first and filled after, so that filling does not lay the list out
    // again for each; filled rows push the others down, so it is done again until none is new.
    function fillNear() {
        fillScheduled = false;
        const [first, end] = nearScreen();
        let filled = 0;
        for (let i = first; i < end; i++) {
            if (!rows[i].rowNodes.decks && rows[i].decks.length) {
                fillRow(rows[i]);
                filled++;
            }
        }
        if (filled) {
            scheduleFill();
        }
    }

    function scheduleFill() {
        if (!fillScheduled && rows.length) {
            fillScheduled = true;
            requestAnimationFrame(fillNear);
        }
    }

    function fillAround(replay) {
        const end = Math.min(rows.length, replay.index + FOCUS_ROWS + 1);
        for (let i = Math.max(0, replay.index - FOCUS_ROWS); i < end; i++) {
            fillRow(rows[i]);
        }
    }

    // Every row not yet in the current words, a few at a time: the browser then lays out
    // those rows again, and no more, before the next few.
    function wordGroup(pass, from) {
        if (pass !== wording) {
            return;
        }
        let next = from;
        for (let cost = 0; next < rows.length && cost < WORDING_SLICE; next++) {
            const nodes = rows[next].rowNodes;
            if (nodes.words !== words) {
                wordRow(rows[next], words);
                cost += nodes.decks ? FILLED_ROW_WORDING : 1;
            }
        }
        if (next < rows.length) {
            setTimeout(() => wordGroup(pass, next), 0);
        }
    }

    window.addEventListener('scroll', scheduleFill, { passive: true });
    window.addEventListener('resize', scheduleFill);
    element.addEventListener('focusin', (event) => {
        const row = event.target.closest('.replay');
        if (row && byRow.has(row)) {
            fillAround(byRow.get(row));
        }
    });

    return {
        rows,
        waiting: () => queued.length,
        add(replays) {
            queued.push(...replays);
            if (!adding) {
                adding = true;
                setTimeout(addSlice, 0);
            }
        },
        // The rows near the screen get the new words at once, the others after.
        setWords(newWords) {
            words = newWords;
            const pass = ++wording;
            if (rows.length) {
                const [first, end] = nearScreen();
                for (let i = first; i < end; i++) {
                    wordRow(rows[i], words);
                }
                setTimeout(() => wordGroup(pass, 0), 0);
            }
        },
        clear() {
            rows.length = 0;
            queued.length = 0;
            wording++;
            element.replaceChildren();
        },
    };
}
