// Holds the package's declarations (pelmora.d.ts) to the modules that implement them: an
// export, an option, a member or a field renamed or left out on either side fails `tsc -p js`.
import type * as Declared from './pelmora.js';
import type * as Browser from './browser.js';
import type * as Node from './node.js';
import type { CONVERTER_OPTIONS, READ_OPTIONS } from '../wasm/converter.js';

// true when the two types have the same keys, else false: both ways, so that a key that only
// one side has fails.
type SameKeys<A, B> = [keyof A] extends [keyof B]
    ? [keyof B] extends [keyof A]
        ? true
        : false
    : false;

type Converter = Awaited<ReturnType<typeof Node.createConverter>>;
type Result = ReturnType<Converter['readReplay']>;
type Pool = Awaited<ReturnType<typeof Node.createConverterPool>>;
type Named<Names extends readonly string[]> = Record<Names[number], unknown>;

export const checks: true[] = [
    true satisfies SameKeys<typeof Node, typeof Declared>,
    true satisfies SameKeys<typeof Browser, typeof Declared>,
    true satisfies SameKeys<Converter, Declared.Converter & { testOnlyBytesInUse: unknown }>,
    true satisfies SameKeys<Pool, Declared.ConverterPool>,
    true satisfies SameKeys<Result, Declared.ReplayResult>,
    true satisfies SameKeys<Result['decks'][number], Declared.Deck>,
    true satisfies SameKeys<Named<typeof READ_OPTIONS>, Required<Declared.ReadOptions>>,
    true satisfies SameKeys<Named<typeof CONVERTER_OPTIONS>, Required<Declared.ConverterOptions>>,
];
