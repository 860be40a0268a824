// Names as the page shows them: each in an element of its own that isolates its direction, so
// that no name can reorder the text around it, and with its invisible characters (controls,
// direction marks and overrides, zero-width characters) shown as their code points.

// Control characters are the point of this class.
export const INVISIBLE =
    // eslint-disable-next-line no-control-regex
    /[\u0000-\u001f\u007f-\u009f\u00ad\u061c\u180e\u200b-\u200f\u2028-\u202e\u2060-\u2064\u2066-\u206f\ufeff\ufff9-\ufffb\u{e0000}-\u{e007f}]/gu;

function codePoint(character) {
    return `U+${character.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`;
}

// A <bdi> holding `name`, each invisible character in it as a marked "U+XXXX".
export function shownName(name, className) {
    const node = document.createElement('bdi');
    if (className) {
        node.className = className;
    }
    let from = 0;
    for (const match of name.matchAll(INVISIBLE)) {
        if (match.index > from) {
            node.append(name.slice(from, match.index));
        }
        const mark = document.createElement('span');
        mark.className = 'code-point';
        mark.textContent = codePoint(match[0]);
        node.append(mark);
        from = match.index + match[0].length;
    }
    if (from < name.length) {
        node.append(name.slice(from));
    }
    return node;
}
