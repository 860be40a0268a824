// One row of the list per replay: its path, its state (the core's outcome word, carried as
// data-state, beside the body's declared and produced sizes), what happened in words, and
// each deck with its counts, codes and save link.

// The codes in the order they first appear, a code that repeats shown once with its count.
export function codesText(codes) {
    const counts = new Map();
    for (const code of codes) {
        counts.set(code, (counts.get(code) || 0) + 1);
    }
    const parts = [];
    for (const [code, count] of counts) {
        parts.push(count > 1 ? `${count} × ${code}` : String(code));
    }
    return parts.join(', ');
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

function deckItem(deck, words) {
    const item = element('li', 'deck');
    item.dataset.deck = String(deck.number);
    item.dataset.main = String(deck.main.length);
    item.dataset.extra = String(deck.extra.length);
    const head = element('div', 'deck-head');
    head.append(element('span', 'deck-title', words.deck(deck.number)), ' ',
        element('span', 'counts', words.counts(deck.main.length, deck.extra.length)));
    if (deck.url) {
        const link = element('a', 'save', words.save(deck.fileName));
        link.href = deck.url;
        link.download = deck.fileName;
        head.append(' ', link);
    }
    item.append(head);
    for (const [codes, kind] of [[deck.main, 'main'], [deck.extra, 'extra']]) {
        if (codes.length) {
            const line = element('p', `codes ${kind}`);
            line.append(element('span', 'kind', words[kind]), ' ',
                element('span', 'list', codesText(codes)));
            item.append(line);
        }
    }
    return item;
}

export function replayRow(result, words) {
    const row = element('li', 'replay');
    row.dataset.state = result.state;
    row.dataset.declaredBodySize = String(result.declaredBodySize);
    row.dataset.producedBodySize = String(result.producedBodySize);
    const head = element('div', 'replay-head');
    head.append(element('span', 'path', result.path), ' ',
        element('span', 'state', words.states[result.state] || result.state));
    row.append(head);
    const message = words.messages[result.state];
    if (message) {
        row.append(element('p', 'message', message(result)));
    }
    if (result.decks.length) {
        const list = element('ul', 'decks');
        for (const deck of result.decks) {
            list.append(deckItem(deck, words));
        }
        row.append(list);
    }
    return row;
}
