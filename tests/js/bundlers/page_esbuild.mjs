// The page as esbuild bundles it, with --loader:.wasm=file: the core's file is copied beside
// the bundle, and its path, relative to the page, goes in the wasm option. The pool's worker is
// a second entry, beside the bundle where the package looks for it: that takes the ESM format,
// and the iife gets no pool.
import { createConverter, createConverterPool, deckFileName } from 'pelmora';
import wasm from 'pelmora/pelmora.wasm';

import { convertPage } from './convert_page.mjs';

const readers = { converter: () => createConverter({ wasm }) };
// A module script has no currentScript; the iife's script element is one.
if (document.currentScript === null) {
    readers.pool = () => createConverterPool({ size: 2, wasm });
}
convertPage(readers, deckFileName);
