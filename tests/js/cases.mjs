// What the package's tests share: the paths of the build (JS_CONFIG), the replays of
// write_cases.sh and the native core's reports on them.
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

export const CONFIG = JSON.parse(readFileSync(process.env.JS_CONFIG, 'utf8'));
export const DEFAULT_MAX_BODY_SIZE = 256 * 1024 * 1024;
export const NO_BODY_LIMIT = 0xffffffff;
export const MIB = 1024 * 1024;

export function casePath(...parts) {
    return path.join(CONFIG.cases_dir, ...parts);
}

// A replay of the cases by its path there: page/NAME.rep or js/NAME.rep.
export function caseBytes(file) {
    return readFile(casePath(file));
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
            text: typeof deck.text === 'string'
                ? deck.text : Buffer.from(deck.text).toString('latin1'),
        })),
    };
}
