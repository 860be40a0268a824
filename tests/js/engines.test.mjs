// The tarball installs on the Node.js the tests run on with no word about engines, as a user of
// any supported line installs it: by npm under --engine-strict, and by Yarn 1, which refuses a
// package whose engines leave the running Node.js out. (pnpm checks the engines of registry
// packages alone, not of a tarball.)
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { CONFIG, RUNTIME, runScript } from './cases.mjs';

const tarballs = (await readdir(CONFIG.package_dir)).filter((name) => name.endsWith('.tgz'));
const tarball = path.join(CONFIG.package_dir, tarballs[0]);
const TOOLS = path.join(CONFIG.runtimes_dir, 'node_modules');
// This runtime's folder, Yarn's cache in it; and no tool asks after its own updates.
const work = path.join(CONFIG.work_dir, `engines-${RUNTIME}`);
const env = {
    ...process.env,
    npm_config_update_notifier: 'false',
    YARN_DISABLE_SELF_UPDATE_CHECK: 'true',
};

const installers = [
    [
        'npm --engine-strict',
        CONFIG.npm_cli,
        ['install', '--engine-strict', '--ignore-scripts', '--no-audit', '--no-fund', tarball],
    ],
    [
        'Yarn 1',
        path.join(TOOLS, 'yarn/bin/yarn.js'),
        [
            'add',
            `file:${tarball}`,
            '--non-interactive',
            '--cache-folder',
            path.join(work, 'yarn-cache'),
        ],
    ],
];

test(`the package installs on Node.js ${process.version} with no engine warning`, async (t) => {
    assert.equal(tarballs.length, 1, tarballs.join(', '));
    await rm(work, { recursive: true, force: true });
    for (const [name, script, args] of installers) {
        await t.test(name, async () => {
            const folder = path.join(work, name.split(' ')[0]);
            await mkdir(folder, { recursive: true });
            await writeFile(
                path.join(folder, 'package.json'),
                '{ "private": true, "type": "module" }\n',
            );
            const installed = await runScript(script, args, { cwd: folder, env }).catch((error) =>
                assert.fail(error.stdout + error.stderr),
            );
            assert.doesNotMatch(installed.stdout + installed.stderr, /engine/i);
            const manifest = JSON.parse(
                await readFile(path.join(folder, 'node_modules/pelmora/package.json'), 'utf8'),
            );
            assert.deepEqual(manifest.engines, { node: '>=20' });
        });
    }
});
