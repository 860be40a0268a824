// The list of replays on the page: rows added a slice of time at a time, in the order given;
// each row's decks filled in when it comes near the screen or near the focus; the words of
// another language put in place row by row, the rows near the screen first. Rows are grouped,
// a hundred to a group, each laid out apart from the others (page.css), so that the page
// answers input and repaints throughout, however long the list; every row stays laid out,
// and so in the accessibility tree.
import { fillRow, replayRow, wordRow } from './replay_rows.js';

// Rows are added, or given new words, for at most this long at a time.
const SLICE_MILLISECONDS = 8;
// Groups and rows within this many screen heights above and below the screen are near it.
const NEAR_SCREENS = 1;
// Rows filled in a frame: filled rows are taller and push the others down, so the browser is
// let say again which rows are near before more are filled.
const FILLED_PER_FRAME = 10;
// Rows with links on either side of a focused row that are filled in, however many rows
// without links lie between, so that the keyboard always finds the next row's links; and the
// first ones, when the focus is on a control before the list.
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
    const firstRowOf = new Map(); // group node -> index of its first row
    const near = new Set(); // the group nodes near the screen
    const nearRows = new Set(); // the replays near the screen whose rows are not filled in
    let words = firstWords;
    let group = null;
    let adding = false;
    let filling = false;
    let wording = 0; // the language pass under way; a newer one ends the older

    // The browser says, after its own layout, when a group comes near the screen or leaves
    // it, and so for the rows of the groups near it that are still to be filled in: nothing
    // here asks where a row is, and the browser watches a few hundred rows, not thousands.
    const margin = { rootMargin: `${100 * NEAR_SCREENS}% 0px` };
    const rowObserver = new IntersectionObserver((entries) => {
        for (const entry of entries) {
            const replay = byRow.get(entry.target);
            if (entry.isIntersecting) {
                nearRows.add(replay);
            } else {
                nearRows.delete(replay);
            }
        }
        scheduleFill();
    }, margin);
    const observer = new IntersectionObserver((entries) => {
        for (const entry of entries) {
            const [first, end] = groupRows(entry.target);
            if (entry.isIntersecting) {
                near.add(entry.target);
                for (let i = first; i < end; i++) {
                    watch(rows[i]);
                }
            } else {
                near.delete(entry.target);
                for (let i = first; i < end; i++) {
                    rowObserver.unobserve(rows[i].rowNodes.row);
                    nearRows.delete(rows[i]);
                }
            }
        }
    }, margin);

    function watch(replay) {
        if (!replay.rowNodes.decks && replay.decks.length) {
            rowObserver.observe(replay.rowNodes.row);
        }
    }

    function addSlice() {
        const started = performance.now();
        while (queued.length && performance.now() - started < SLICE_MILLISECONDS) {
            if (rows.length % ROWS_PER_GROUP === 0) {
                group = document.createElement('div');
                group.className = 'rows';
                group.setAttribute('role', 'none');
                firstRowOf.set(group, rows.length);
                element.append(group);
                observer.observe(group);
            }
            const replay = queued.shift();
            replay.index = rows.length;
            rows.push(replay);
            const row = replayRow(replay, words);
            byRow.set(row, replay);
            group.append(row);
            if (near.has(group)) {
                watch(replay);
            }
        }
        adding = queued.length > 0;
        if (adding) {
            setTimeout(addSlice, 0);
        }
        onAdded();
    }

    // The rows of a group, as [first, end).
    function groupRows(node) {
        const first = firstRowOf.get(node);
        return [first, Math.min(rows.length, first + ROWS_PER_GROUP)];
    }

    // Fills in a row, which is then watched no more.
    function fill(replay) {
        fillRow(replay);
        nearRows.delete(replay);
        rowObserver.unobserve(replay.rowNodes.row);
    }

    // Fills in the rows near the screen, the first in the list first, a few a frame.
    function fillNear() {
        const next = Array.from(nearRows)
            .sort((a, b) => a.index - b.index)
            .slice(0, FILLED_PER_FRAME);
        next.forEach(fill);
        filling = nearRows.size > 0;
        if (filling) {
            requestAnimationFrame(fillNear);
        }
    }

    function scheduleFill() {
        if (!filling) {
            filling = true;
            requestAnimationFrame(fillNear);
        }
    }

    // Fills in the FOCUS_ROWS rows with links after row `from` (counted from 0) in the
    // direction `step`, and the rows without links among them.
    function fillOnward(from, step) {
        let linked = 0;
        for (let i = from + step; i >= 0 && i < rows.length && linked < FOCUS_ROWS; i += step) {
            fill(rows[i]);
            linked += rows[i].decks.some((deck) => deck.savedName) ? 1 : 0;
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

    document.addEventListener('focusin', (event) => {
        const row = /** @type {Element} */ (event.target).closest('.replay');
        if (row && byRow.has(row)) {
            const { index } = byRow.get(row);
            fillOnward(index, -1);
            fillOnward(index, 1);
        } else if (
            element.compareDocumentPosition(event.target) & Node.DOCUMENT_POSITION_PRECEDING
        ) {
            fillOnward(-1, 1);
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
                for (const [first, end] of Array.from(near, groupRows)) {
                    for (let i = first; i < end; i++) {
                        wordRow(rows[i], words);
                    }
                }
                setTimeout(() => wordGroup(pass, 0), 0);
            }
        },
        clear() {
            rows.length = 0;
            queued.length = 0;
            wording++;
            observer.disconnect();
            rowObserver.disconnect();
            near.clear();
            nearRows.clear();
            firstRowOf.clear();
            element.replaceChildren();
        },
    };
}
