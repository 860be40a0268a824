// The examples of js/examples/ and of the READMEs: TypeScript finds no fault in them against
// the package's declarations, and they give the native converter's deck files.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cp, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { caseBytes, casePath, CONFIG } from './cases.mjs';

const run = promisify(execFile);
const EXAMPLES = path.join(CONFIG.scratch_dir, 'examples');
// Where the READMEs' examples are written, inside the scratch project so that they import the
// package installed there.
const README_EXAMPLES = path.join(CONFIG.scratch_dir, 'readme-examples');

// The ```js blocks of `text` under the heading `heading`, up to the next heading of its level.
function codeBlocks(text, heading) {
    const start = `\n${text}`.indexOf(`\n${heading}\n`);
    assert.notEqual(start, -1, `no heading ${heading}`);
    const level = heading.split(' ')[0];
    const end = text.indexOf(`\n${level} `, start + heading.length + 2);
    const section = text.slice(start, end === -1 ? undefined : end);
    return Array.from(section.matchAll(/\n```js\n([\s\S]*?)\n```\n/g), (match) => match[1] + '\n');
}

async function readmeExamples() {
    const readme = await readFile(path.join(CONFIG.source_dir, 'README.md'), 'utf8');
    const packageReadme =
        await readFile(path.join(CONFIG.scratch_dir, 'node_modules/pelmora/README.md'), 'utf8');
    return [...codeBlocks(readme, '## The JavaScript package'),
        ...codeBlocks(packageReadme, '# pelmora')];
}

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

test('TypeScript finds no fault in the examples', async () => {
    const blocks = await readmeExamples();
    assert.ok(blocks.length >= 3, 'the READMEs have their examples');
    await rm(README_EXAMPLES, { recursive: true, force: true });
    await mkdir(README_EXAMPLES);
    await Promise.all(blocks.map((block, index) =>
        writeFile(path.join(README_EXAMPLES, `example-${index}.mjs`), block)));
    const tsconfig = path.join(CONFIG.scratch_dir, 'tsconfig.json');
    await writeFile(tsconfig, JSON.stringify({
        compilerOptions: {
            allowJs: true, checkJs: true, noEmit: true, strict: true, target: 'es2022',
            module: 'nodenext', moduleResolution: 'nodenext',
            lib: ['es2022', 'dom', 'dom.iterable'],
            types: ['node'], typeRoots: [path.join(CONFIG.tools_dir, 'node_modules/@types')],
        },
        include: ['examples/*.mjs', 'readme-examples/*.mjs'],
    }));
    const tsc = path.join(CONFIG.tools_dir, 'node_modules/typescript/bin/tsc');
    const checked = await run(process.execPath, [tsc, '-p', tsconfig, '--listFilesOnly'],
        { cwd: CONFIG.scratch_dir });
    assert.match(checked.stdout, /node_modules\/pelmora\/pelmora\.d\.ts/);
    await run(process.execPath, [tsc, '-p', tsconfig], { cwd: CONFIG.scratch_dir })
        .catch((error) => assert.fail(error.stdout + error.stderr));
});

test('the README shows the attachments handler as js/examples/ has it', async () => {
    const handler = await readFile(path.join(EXAMPLES, 'attachments.mjs'), 'utf8');
    assert.ok((await readmeExamples()).includes(handler));
});

test('the handler gives the deck files as named attachments', async () => {
    const { replayToDecks } = await import(path.join(EXAMPLES, 'attachments.mjs'));
    const cases = [
        ['four-decks-end-marker.rep', /^4 deck files$/],
        ['cut-in-the-third-deck.rep', /^damaged: .*; 2 of 4 decks read$/],
    ];
    for (const [file, reply] of cases) {
        const answer = replayToDecks(`uploads/${file}`, await caseBytes(`decks/${file}`));
        assert.match(answer.reply, reply);
        const expected = Object.entries(await nativeDecks(file))
            .map(([number, bytes]) => ({ name: `uploads/${file}${number}.ydk`, data: bytes }));
        const given =
            answer.attachments.map(({ name, data }) => ({ name, data: Buffer.from(data) }));
        assert.deepEqual(given, expected);
    }
});

test('the script writes the deck files of the replays it is given', async () => {
    const folder = path.join(CONFIG.work_dir, 'convert-files');
    await rm(folder, { recursive: true, force: true });
    await mkdir(folder, { recursive: true });
    const files = ['two-decks.rep', 'four-decks-end-marker.rep', 'cut-in-the-third-deck.rep'];
    await Promise.all(files.map((file) => cp(casePath('decks', file), path.join(folder, file))));
    const script = path.join(EXAMPLES, 'convert-files.mjs');

    const whole = await run(process.execPath, [script, ...files.slice(0, 2)], { cwd: folder });
    assert.equal(whole.stderr, '');
    const failed = await run(process.execPath, [script, files[2], 'missing.rep'], { cwd: folder })
        .then(() => assert.fail('exit status 0'), (error) => error);
    assert.equal(failed.code, 1);
    assert.match(failed.stderr,
        /^cut-in-the-third-deck\.rep: damaged: .*\nmissing\.rep: cannot be read: /);

    for (const file of files) {
        assert.deepEqual(await decksBeside(folder, file), await nativeDecks(file), file);
    }
});
