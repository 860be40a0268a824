// What the package's tests share: the paths of the build (JS_CONFIG), the replays of
// write_cases.sh and the native core's reports on them, the READMEs' examples, and a script
// run on the runtime the tests run on.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';

export const CONFIG = JSON.parse(readFileSync(process.env.JS_CONFIG, 'utf8'));
// The command's default body limit, under which write_cases.sh has the native core read them.
export const COMMAND_MAX_BODY_SIZE = 256 * 1024 * 1024;
// The package's own defaults, as its README states them.
export const PACKAGE_MAX_BODY_SIZE = 64 * 1024 * 1024;
export const PACKAGE_MAX_MEMORY = 256 * 1024 * 1024;
export const NO_BODY_LIMIT = 0xffffffff;
export const MIB = 1024 * 1024;

export function casePath(...parts) {
    return path.join(CONFIG.cases_dir, ...parts);
}

// A replay of the cases by its path there: page/NAME.rep or js/NAME.rep.
export function caseBytes(file) {
    return readFile(casePath(file));
}

// A compiled WebAssembly module of another program: it imports `other.f`, which the core's
// glue does not give, so no converter can be made of it.
export function otherProgram() {
    return new WebAssembly.Module(
        new Uint8Array([
            0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 4, 1, 0x60, 0, 0, 2, 11, 1, 5, 0x6f, 0x74, 0x68,
            0x65, 0x72, 1, 0x66, 0, 0,
        ]),
    );
}

// Awaits `loading`, a converter or pool made by `where` that must fail: a plain Error that
// names `names` and the wasm option, with no text of the core's runtime.
export async function assertLoadFailure(loading, where, name, names) {
    const error = await loading.then(
        () => assert.fail(name),
        (e) => e,
    );
    assert.equal(error.constructor, Error, `${name}: ${error}`);
    assert.ok(error.message.includes(names), `${name}: ${error.message}`);
    assert.ok(
        error.message.startsWith(`${where}: cannot load the core `) &&
            error.message.endsWith('the wasm option'),
        `${name}: ${error.message}`,
    );
    assert.doesNotMatch(error.message, /Aborted/, name);
}

// The native core's reports under `limit`: { maxBodySize, suffixes, replays: [...] }.
export function nativeReports(limit) {
    return JSON.parse(readFileSync(casePath(`native-${limit}.json`), 'utf8'));
}

// The fields of a result (or a native report) that must agree, as plain values.
export function comparable(result) {
    return {
        outcome: result.outcome,
        declaredBodyBytes: result.declaredBodyBytes,
        unpackedBodyBytes: result.unpackedBodyBytes,
        declaredDecks: result.declaredDecks,
        decks: result.decks.map((deck) => ({
            main: Array.from(deck.main),
            extra: Array.from(deck.extra),
            text:
                typeof deck.text === 'string'
                    ? deck.text
                    : Buffer.from(deck.text).toString('latin1'),
        })),
    };
}

// The ```js blocks of `text` under the heading `heading`, up to the next heading of its level.
function codeBlocks(text, heading) {
    const start = `\n${text}`.indexOf(`\n${heading}\n`);
    assert.notEqual(start, -1, `no heading ${heading}`);
    const level = heading.split(' ')[0];
    const end = text.indexOf(`\n${level} `, start + heading.length + 2);
    const section = text.slice(start, end === -1 ? undefined : end);
    return Array.from(section.matchAll(/\n```js\n([\s\S]*?)\n```\n/g), (match) => match[1] + '\n');
}

// The examples of the project's README and of the package's, as installed, but for the
// bundlers' recipes.
export async function readmeExamples() {
    const readme = await readFile(path.join(CONFIG.source_dir, 'README.md'), 'utf8');
    const packageReadme = await readFile(
        path.join(CONFIG.scratch_dir, 'node_modules/pelmora/README.md'),
        'utf8',
    );
    // The bundlers' recipes import what only a bundler's loader gives; test_bundlers.py builds
    // and runs them, and holds the README to the files it builds.
    const bundlers = codeBlocks(packageReadme, '## Bundlers');
    return [
        ...codeBlocks(readme, '## The JavaScript package'),
        ...codeBlocks(packageReadme, '# pelmora').filter((block) => !bundlers.includes(block)),
    ];
}

const run = promisify(execFile);

// The runtime these tests run on, as a name for their scratch folders: deno, bun or node-X.Y.Z.
export const RUNTIME =
    'Deno' in globalThis
        ? 'deno'
        : process.versions.bun !== undefined
          ? 'bun'
          : `node-${process.versions.node}`;

// `script` with `args`, run by the runtime these tests run on: { stdout, stderr }, or a
// rejection with the exit code. Deno runs a script only with its permissions given.
export function runScript(script, args, options) {
    const before = 'Deno' in globalThis ? ['run', '--allow-all'] : [];
    return run(process.execPath, [...before, script, ...args], options);
}

// A tool's script run by the machine's node, whatever runtime the tests run on.
export function runTool(script, args, options) {
    return run(CONFIG.node, [script, ...args], options);
}
