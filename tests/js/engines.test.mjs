// The tarball installs under npm's --engine-strict on the Node.js the tests run on, with no
// word about engines, as a user of any supported line installs it.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';

import { CONFIG, RUNTIME, runScript } from './cases.mjs';

test(`npm --engine-strict installs the package on Node.js ${process.version}`, async () => {
    const tarballs = (await readdir(CONFIG.package_dir)).filter((name) => name.endsWith('.tgz'));
    assert.equal(tarballs.length, 1, tarballs.join(', '));
    const folder = path.join(CONFIG.work_dir, `engines-${RUNTIME}`);
    await rm(folder, { recursive: true, force: true });
    await mkdir(folder, { recursive: true });
    await writeFile(path.join(folder, 'package.json'), '{ "private": true, "type": "module" }\n');

    const installed = await runScript(CONFIG.npm_cli, ['install', '--engine-strict',
        '--ignore-scripts', '--no-audit', '--no-fund', path.join(CONFIG.package_dir, tarballs[0])],
    { cwd: folder }).catch((error) => assert.fail(error.stdout + error.stderr));
    assert.doesNotMatch(installed.stdout + installed.stderr, /engine/i);
    const manifest = JSON.parse(
        await readFile(path.join(folder, 'node_modules/pelmora/package.json'), 'utf8'));
    assert.deepEqual(manifest.engines, { node: '>=20' });
});
