// Every outcome, reason and deck state the core can give, walked against the package's
// messages and the page's words and messages in both its languages: each has its text. The
// core's words and numbers come from core_constants.js, which the build writes from the C++
// (CORE_CONSTANTS names it); the command's own walk is tests/test_cli_report_words.cpp.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { replayMessage, UNMADE_DECK_MESSAGE } from '../../wasm/replay_messages.js';
import { NAME_CLASH, UNREADABLE } from '../../web/outcome_words.js';
import { pageTooLarge } from '../../web/page_too_large.js';
import { WORDS } from '../../web/page_words.js';

const { CORE_OUTCOME_COUNT, OUTCOME, OUTCOME_WORDS, TOO_LARGE_WORDS } = await import(
    pathToFileURL(process.env.CORE_CONSTANTS).href
);

const CONVERTED = OUTCOME_WORDS[OUTCOME.CONVERTED];
const TOO_LARGE = OUTCOME_WORDS[OUTCOME.TOO_LARGE];
const WRITE_FAILED = OUTCOME_WORDS[OUTCOME.WRITE_FAILED];
// The core's outcomes, and the one the package and the page make of a deck without its text.
const READ_OUTCOMES = [...OUTCOME_WORDS.slice(0, CORE_OUTCOME_COUNT), WRITE_FAILED];
// Every reason but "none".
const REASONS = TOO_LARGE_WORDS.slice(1);
const MIB = 1024 * 1024;

function isText(value) {
    return typeof value === 'string' && value.length > 0;
}

function packageReplay(outcome, tooLarge) {
    return {
        outcome,
        tooLarge,
        declaredBodyBytes: 4096,
        unpackedBodyBytes: 1024,
        declaredDecks: 2,
        deckCount: 1,
        maxBodySize: MIB,
        maxDeckSize: MIB,
        unmade: outcome === WRITE_FAILED ? [2] : [],
    };
}

function pageReplay(tooLarge) {
    return {
        tooLarge,
        limit: 256 * MIB,
        declaredBodyBytes: 4096,
        unpackedBodyBytes: 1024,
        declaredDecks: 2,
        decks: [{ number: 1 }],
        empty: false,
    };
}

test('the package has a message for every outcome but converted', () => {
    for (const outcome of READ_OUTCOMES) {
        const message = replayMessage(packageReplay(outcome, null));
        assert.equal(isText(message), outcome !== CONVERTED, `${outcome}: ${message}`);
    }
});

test('the package tells every reason too large', () => {
    for (const reason of REASONS) {
        const message = replayMessage(packageReplay(TOO_LARGE, reason));
        assert.match(message, /^too large: /, reason);
    }
    assert.ok(isText(UNMADE_DECK_MESSAGE));
});

for (const [language, words] of Object.entries(WORDS)) {
    test(`the page in ${language} has a word for every outcome it shows`, () => {
        for (const outcome of [...READ_OUTCOMES, UNREADABLE, NAME_CLASH]) {
            assert.ok(isText(words.states[outcome]), outcome);
        }
    });

    test(`the page in ${language} has a message for every failed outcome`, () => {
        for (const outcome of [...READ_OUTCOMES, UNREADABLE, NAME_CLASH]) {
            const message =
                outcome === WRITE_FAILED
                    ? words.decksNotMade([2])
                    : words.messages[outcome]?.(pageReplay('memory'));
            if (outcome === CONVERTED) {
                assert.equal(message, undefined);
            } else {
                assert.ok(isText(message), outcome);
            }
        }
    });

    test(`the page in ${language} tells every reason too large`, () => {
        const seen = new Set(['file']);
        for (const reason of REASONS) {
            for (const overBodyLimit of [false, true]) {
                for (const mode of ['body', 'probe']) {
                    seen.add(pageTooLarge(reason, overBodyLimit, mode));
                }
            }
        }
        for (const tooLarge of seen) {
            assert.ok(isText(words.messages[TOO_LARGE](pageReplay(tooLarge))), tooLarge);
        }
    });
}
