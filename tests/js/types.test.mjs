// The package's declarations under TypeScript: the examples of js/examples/ and of the READMEs
// type-check against them; and a strict project that uses the whole API type-checks under
// TypeScript 5.0, which gets the copy without typed-array generics, and under the pinned one,
// with `bundler`, `nodenext` and `node10` resolution alike.
import assert from 'node:assert/strict';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { CONFIG, readmeExamples, runTool } from './cases.mjs';

// Where the READMEs' examples and the API's uses are written, inside the scratch project so
// that they import the package installed there.
const README_EXAMPLES = path.join(CONFIG.scratch_dir, 'readme-examples');
const USES = path.join(CONFIG.scratch_dir, 'api-uses');
const INSTALLED = path.join(CONFIG.scratch_dir, 'node_modules/pelmora');

function tsc(name) {
    return path.join(CONFIG.tools_dir, 'node_modules', name, 'bin/tsc');
}

// Runs `tsc` on the project `tsconfig`: the files it read, or a failure with its faults.
async function typeCheck(compiler, tsconfig) {
    const checked = await runTool(compiler, ['-p', tsconfig, '--listFiles'], {
        cwd: CONFIG.scratch_dir,
    }).catch((error) => assert.fail(error.stdout + error.stderr));
    return checked.stdout;
}

test('TypeScript finds no fault in the examples', async () => {
    const blocks = await readmeExamples();
    assert.ok(blocks.length >= 3, 'the READMEs have their examples');
    await rm(README_EXAMPLES, { recursive: true, force: true });
    await mkdir(README_EXAMPLES);
    await Promise.all(
        blocks.map((block, index) =>
            writeFile(path.join(README_EXAMPLES, `example-${index}.mjs`), block),
        ),
    );
    const tsconfig = path.join(CONFIG.scratch_dir, 'tsconfig.json');
    await writeFile(
        tsconfig,
        JSON.stringify({
            compilerOptions: {
                allowJs: true,
                checkJs: true,
                noEmit: true,
                strict: true,
                target: 'es2022',
                module: 'nodenext',
                moduleResolution: 'nodenext',
                lib: ['es2022', 'dom', 'dom.iterable'],
                types: ['node'],
                typeRoots: [path.join(CONFIG.tools_dir, 'node_modules/@types')],
            },
            include: ['examples/*.mjs', 'readme-examples/*.mjs'],
        }),
    );
    const files = await typeCheck(tsc('typescript'), tsconfig);
    assert.match(files, /node_modules\/pelmora\/js\/pelmora\.d\.ts/);
});

// Every name and field of the API, in any TypeScript from 5.0 on; and the wrong calls, refused.
const USE_API = `import { createConverter, createConverterPool, deckFileName } from 'pelmora';
import type {
    Converter, ConverterOptions, ConverterPool, Deck, Outcome, PoolError, PoolOptions,
    ReadOptions, ReplayResult,
} from 'pelmora';

const options: ConverterOptions = { maxMemory: 64 * 1024 * 1024 };
const converter: Converter = await createConverter(options);
const read: ReadOptions = { maxBodySize: 1000 };
const inputs = [new Uint8Array(4), new ArrayBuffer(4), new SharedArrayBuffer(4),
    new DataView(new ArrayBuffer(4)), new Float64Array(1)];
for (const bytes of inputs) {
    const result: ReplayResult = converter.readReplay(bytes, read);
    const outcome: Outcome = result.outcome;
    const sizes: (number | null)[] =
        [result.declaredBodyBytes, result.unpackedBodyBytes, result.declaredDecks];
    const line: string | null = result.message;
    const decks: Deck[] = result.decks;
    for (const deck of decks) {
        const codes: Uint32Array[] = [deck.main, deck.extra];
        if (deck.state === 'written') {
            const text: Uint8Array = deck.text;
            const name: string = deckFileName('final.rep', deck.number);
            const none: null = deck.message;
        } else {
            const why: string = deck.message;
            const none: null = deck.text;
        }
    }
}
const poolOptions: PoolOptions = { size: 2, maxMemory: 1 << 28, timeLimit: 1000 };
const pool: ConverterPool = await createConverterPool(poolOptions);
const pooled: ReplayResult = await pool.readReplay(new ArrayBuffer(4), read).catch(
    (error: PoolError) => { const code: 'timeout' | 'closed' | 'failed' = error.code; throw error; });
await pool.close();
await createConverter({ wasm: 'pelmora.wasm' });
await createConverter({ wasm: Promise.resolve(new ArrayBuffer(8)) });
// @ts-expect-error the time limit is a number of milliseconds
await createConverterPool({ timeLimit: '1s' });
// @ts-expect-error a string holds no bytes
converter.readReplay('final.rep');
// @ts-expect-error there is no option of that name
converter.readReplay(new Uint8Array(0), { maxBodysize: 1 });
// @ts-expect-error the body limit is readReplay's
await createConverter({ maxBodySize: 1 });
// @ts-expect-error the deck number is a number
deckFileName('final.rep', '1');
`;

// What only typed-array generics say: each array's buffer is an ArrayBuffer, never shared.
const OWN_BUFFERS = `import { createConverter } from 'pelmora';

const result = (await createConverter()).readReplay(new Uint8Array(0));
for (const deck of result.decks) {
    const buffers: ArrayBuffer[] = [deck.main.buffer, deck.extra.buffer];
    if (deck.text !== null) {
        const buffer: ArrayBuffer = deck.text.buffer;
    }
}
`;

test('a strict project type-checks on TypeScript 5.0 and the pinned one', async (t) => {
    await rm(USES, { recursive: true, force: true });
    await mkdir(USES);
    await writeFile(path.join(USES, 'use-api.ts'), USE_API);
    await writeFile(path.join(USES, 'own-buffers.ts'), OWN_BUFFERS);
    const compilers = [
        ['typescript-5.0', 'js/pelmora-ts5.0.d.ts', ['use-api.ts']],
        ['typescript', 'js/pelmora.d.ts', ['use-api.ts', 'own-buffers.ts']],
    ];
    // node10 reads no exports map: package.json's typesVersions sends 5.0 to the copy.
    const resolutions = [
        ['bundler', 'esnext'],
        ['nodenext', 'nodenext'],
        ['node10', 'es2022'],
    ];
    for (const [compiler, declarations, files] of compilers) {
        for (const [moduleResolution, module] of resolutions) {
            await t.test(`${compiler}, ${moduleResolution}`, async () => {
                const tsconfig = path.join(USES, `tsconfig-${compiler}-${moduleResolution}.json`);
                await writeFile(
                    tsconfig,
                    JSON.stringify({
                        compilerOptions: {
                            strict: true,
                            noEmit: true,
                            target: 'es2022',
                            lib: ['es2022'],
                            types: [],
                            module,
                            moduleResolution,
                        },
                        files,
                    }),
                );
                const read = await typeCheck(tsc(compiler), tsconfig);
                assert.ok(read.includes(path.join(INSTALLED, declarations)), read);
            });
        }
    }
});

test('the copy for TypeScript before 5.7 is the declarations without their generics', async () => {
    const [declarations, copy] = await Promise.all(
        ['js/pelmora.d.ts', 'js/pelmora-ts5.0.d.ts'].map((name) =>
            readFile(path.join(INSTALLED, name), 'utf8'),
        ),
    );
    const body = (text) => text.slice(text.indexOf('\n\n'));
    assert.match(declarations, /<ArrayBuffer>/);
    assert.equal(body(copy), body(declarations).replaceAll('<ArrayBuffer>', ''));
});
