// The examples of js/examples/ and of the READMEs give the native converter's deck files, on
// the runtime the tests run on.
import assert from 'node:assert/strict';
import { cp, mkdir, readdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { caseBytes, casePath, CONFIG, readmeExamples, RUNTIME, runScript } from './cases.mjs';

const EXAMPLES = path.join(CONFIG.scratch_dir, 'examples');

// The deck files beside the replay `file` in `folder`: { number: bytes }.
async function decksBeside(folder, file) {
    const decks = {};
    for (const name of await readdir(folder)) {
        if (name.startsWith(file) && name.endsWith('.ydk')) {
            decks[Number(name.slice(file.length, -4))] = await readFile(path.join(folder, name));
        }
    }
    return decks;
}

// What the native converter wrote beside its copies in cases/decks/.
function nativeDecks(file) {
    return decksBeside(casePath('decks'), file);
}

test('the README shows the attachments handler as js/examples/ has it', async () => {
    const handler = await readFile(path.join(EXAMPLES, 'attachments.mjs'), 'utf8');
    assert.ok((await readmeExamples()).includes(handler));
});

test('the handler gives the deck files as named attachments, in its pool', async () => {
    const { replayToDecks, closeReplays } = await import(path.join(EXAMPLES, 'attachments.mjs'));
    const cases = [
        ['four-decks-end-marker.rep', /^4 deck files$/],
        ['cut-in-the-third-deck.rep', /^damaged: .*; 2 of 4 decks read$/],
        ['big-second-deck.rep', /^its deck text is too large for a chat message$/],
    ];
    try {
        for (const [file, reply] of cases) {
            const answer = await replayToDecks(`uploads/${file}`, await caseBytes(`decks/${file}`));
            assert.match(answer.reply, reply);
            const expected = reply.source.includes('too large')
                ? []
                : Object.entries(await nativeDecks(file)).map(([number, bytes]) => ({
                      name: `uploads/${file}${number}.ydk`,
                      data: bytes,
                  }));
            const given = answer.attachments.map(({ name, data }) => ({
                name,
                data: Buffer.from(data),
            }));
            assert.deepEqual(given, expected);
        }
    } finally {
        await closeReplays();
    }
});

test('the script writes the deck files of the replays it is given', async () => {
    const folder = path.join(CONFIG.work_dir, `convert-files-${RUNTIME}`);
    await rm(folder, { recursive: true, force: true });
    await mkdir(folder, { recursive: true });
    const files = ['two-decks.rep', 'four-decks-end-marker.rep', 'cut-in-the-third-deck.rep'];
    await Promise.all(files.map((file) => cp(casePath('decks', file), path.join(folder, file))));
    const script = path.join(EXAMPLES, 'convert-files.mjs');

    const whole = await runScript(script, files.slice(0, 2), { cwd: folder });
    assert.equal(whole.stderr, '');
    const failed = await runScript(script, [files[2], 'missing.rep'], { cwd: folder }).then(
        () => assert.fail('exit status 0'),
        (error) => error,
    );
    assert.equal(failed.code, 1);
    assert.match(
        failed.stderr,
        /^cut-in-the-third-deck\.rep: damaged: .*\nmissing\.rep: cannot be read: /,
    );

    for (const file of files) {
        assert.deepEqual(await decksBeside(folder, file), await nativeDecks(file), file);
    }
});
