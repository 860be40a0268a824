// One row of the list per replay: its path and its state (the core's outcome word, carried as
// data-state, beside the body's declared and produced sizes and its number of decks) and what
// happened in words, made at once; each deck with its counts, its save link and its codes,
// filled in when the row first comes near the screen. A row keeps its nodes, so that the
// words of another language are put in place without making them again, and carries the
// language of its words, so that a new language is given row by row.
import { shownName } from './shown_names.js';

// A deck's listed codes in the order they first appear, a code that repeats shown once with
// its count; `pairs` holds each code and its count.
export function codesText(list, words) {
    const parts = [];
    for (let i = 0; i < list.pairs.length; i += 2) {
        const [code, count] = [list.pairs[i], list.pairs[i + 1]];
        parts.push(count > 1 ? `${count} × ${code}` : String(code));
    }
    const listed = listedCount(list);
    if (listed < list.total) {
        parts.push(words.more(list.total - listed));
    }
    return parts.join(', ');
}

function listedCount(list) {
    let listed = 0;
    for (let i = 1; i < list.pairs.length; i += 2) {
        listed += list.pairs[i];
    }
    return listed;
}

function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) {
        node.className = className;
    }
    if (text !== undefined) {
        node.textContent = text;
    }
    return node;
}

function notMade(replay) {
    return replay.decks.filter((deck) => !deck.text && !replay.clashed);
}

function codesLine(deck, kind, words) {
    const list = deck.deck[kind];
    const line = element('p', `codes ${kind}`);
    const label = element('span', 'kind');
    const shown = element('span', 'list', codesText(list, words));
    line.append(label, ' ', shown);
    deck.item.append(line);
    deck.codes.push({ kind, label, list: shown, listed: listedCount(list) });
}

function deckItem(replay, deck, words) {
    const item = element('li', 'deck');
    item.dataset.deck = String(deck.number);
    item.dataset.main = String(deck.main.total);
    item.dataset.extra = String(deck.extra.total);
    const head = element('div', 'deck-head');
    const title = element('span', 'deck-title');
    const counts = element('span', 'counts');
    head.append(title, ' ', counts);
    const nodes = { deck, item, title, counts, save: null, failed: null, written: null, codes: [] };
    if (deck.writtenName || deck.writeError) {
        if (deck.writeError) {
            item.dataset.state = 'write-failed';
        }
        nodes.written = element('span', deck.writeError ? 'deck-failed' : 'written');
        head.append(' ', nodes.written);
    } else if (deck.savedName) {
        const link = element('a', 'save');
        link.href = '#';
        link.dataset.replay = String(replay.index);
        link.dataset.deck = String(deck.number);
        nodes.save = element('span', 'save-word');
        link.append(nodes.save, ' ', shownName(deck.savedName));
        head.append(' ', link);
    } else if (!deck.text && !replay.clashed) {
        item.dataset.state = 'write-failed';
        nodes.failed = element('span', 'deck-failed');
        head.append(' ', nodes.failed);
    }
    item.append(head);
    for (const kind of ['main', 'extra']) {
        if (deck[kind].total) {
            codesLine(nodes, kind, words);
        }
    }
    return nodes;
}

function wordDecks(decks, words) {
    for (const deck of decks) {
        deck.title.textContent = words.deck(deck.deck.number);
        deck.counts.textContent = words.counts(deck.deck.main.total, deck.deck.extra.total);
        if (deck.save) {
            deck.save.textContent = words.save;
        }
        if (deck.failed) {
            deck.failed.textContent = words.deckFailed;
        }
        if (deck.written) {
            const name = deck.deck.writtenName || deck.deck.suffix;
            deck.written.textContent = deck.deck.writeError
                ? words.notWritten(deck.deck.writeError)
                : words.written(name);
        }
        for (const { kind, label, list, listed } of deck.codes) {
            label.textContent = words[kind];
            if (listed < deck.deck[kind].total) {
                list.textContent = codesText(deck.deck[kind], words);
            }
        }
    }
}

// Puts the words of `words` into a row made by replayRow.
export function wordRow(replay, words) {
    const nodes = replay.rowNodes;
    nodes.row.lang = words.tag;
    nodes.label.textContent = words.states[replay.state] || replay.state;
    if (nodes.message) {
        const message = words.messages[replay.state];
        const failed = notMade(replay);
        nodes.message.textContent = [
            message ? message(replay) : '',
            failed.length ? words.decksNotMade(failed.map((deck) => deck.number)) : '',
            replay.notWritten ? words.decksNotWritten(replay.notWritten, replay.writeError) : '',
        ]
            .filter((part) => part)
            .join(' ');
    }
    if (nodes.shortened) {
        nodes.shortened.textContent = words.shortened(replay.shortened);
    }
    if (nodes.decks) {
        wordDecks(nodes.decks, words);
    }
    nodes.words = words;
}

// The row of `replay`, in the words of `words`, without its decks; its nodes are kept in
// `replay.rowNodes`.
export function replayRow(replay, words) {
    const row = element('div', 'replay');
    row.setAttribute('role', 'listitem');
    row.dataset.state = replay.state;
    row.dataset.declaredBodyBytes = String(replay.declaredBodyBytes);
    row.dataset.unpackedBodyBytes = String(replay.unpackedBodyBytes);
    row.dataset.decks = String(replay.decks.length);
    if (replay.state !== 'converted' || notMade(replay).length) {
        row.dataset.problem = '';
    }
    const head = element('div', 'replay-head');
    const label = element('span', 'state');
    head.append(shownName(replay.path, 'path'), ' ', label);
    row.append(head);
    const nodes = { row, label, message: null, shortened: null, decks: null, words: null };
    if (replay.state !== 'converted' || notMade(replay).length) {
        nodes.message = element('p', 'message');
        row.append(nodes.message);
    }
    if (replay.shortened) {
        nodes.shortened = element('p', 'message shortened');
        row.append(nodes.shortened);
    }
    replay.rowNodes = nodes;
    wordRow(replay, words);
    return row;
}

// Fills in a row's decks, once, in the words the row has.
export function fillRow(replay) {
    const nodes = replay.rowNodes;
    if (nodes.decks || !replay.decks.length) {
        return;
    }
    const list = element('ul', 'decks');
    nodes.decks = replay.decks.map((deck) => deckItem(replay, deck, nodes.words));
    list.append(...nodes.decks.map((deck) => deck.item));
    wordDecks(nodes.decks, nodes.words);
    nodes.row.append(list);
}
