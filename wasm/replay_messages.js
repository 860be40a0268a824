// The one line that says what became of a replay, in the spirit of the command's lines on
// standard error; null for a replay converted whole.

// A deck's own message when its text could not be built.
export const UNMADE_DECK_MESSAGE = 'no memory for its text';

function decksRead(replay) {
    return `${replay.deckCount} of ${replay.declaredDecks} decks read`;
}

function outcomeLine(replay) {
    switch (replay.outcome) {
        case 'damaged':
            return (
                `damaged: the body could not be unpacked past byte ${replay.unpackedBodyBytes} ` +
                `of ${replay.declaredBodyBytes}; ${decksRead(replay)}`
            );
        case 'not-a-replay':
            return 'not a replay';
        case 'short-body':
            return replay.declaredDecks === 0
                ? `the body of ${replay.unpackedBodyBytes} bytes ends before its deck count; ` +
                      'no deck read'
                : `the body ends before its decks; ${decksRead(replay)}`;
        case 'too-large':
            if (replay.fileSize !== undefined) {
                return `too large: no memory for a file of ${replay.fileSize} bytes`;
            }
            switch (replay.tooLarge) {
                case 'body-limit':
                    return (
                        `too large: the body of ${replay.declaredBodyBytes} bytes is over the ` +
                        `limit of ${replay.maxBodySize} bytes`
                    );
                case 'deck-limit':
                    return (
                        `too large: the text of its decks is over the limit of ${replay.maxDeckSize} ` +
                        'bytes'
                    );
                case 'decoder-memory':
                    return (
                        'too large: memory ran out unpacking a body of ' +
                        `${replay.declaredBodyBytes} bytes`
                    );
                default:
                    return `too large: no memory for a body of ${replay.declaredBodyBytes} bytes`;
            }
        default:
            return null;
    }
}

// `replay`: the result's outcome word, sizes and `tooLarge` reason, `deckCount` (the records
// read), the limits `maxBodySize` and `maxDeckSize`, and `unmade`, the numbers of the decks
// without a text; or, for a file that got no memory at all, the outcome word and `fileSize`.
export function replayMessage(replay) {
    const unmade = (replay.unmade ?? []).map(
        (number) => `no memory for the text of deck ${number}`,
    );
    const parts = [outcomeLine(replay), ...unmade].filter((part) => part !== null);
    return parts.length ? parts.join('; ') : null;
}
