// The page as esbuild bundles it, with --loader:.wasm=file: the core's file is copied beside
// the bundle, and its path, relative to the page, goes in the wasm option.
import { createConverter, deckFileName } from 'pelmora';
import wasm from 'pelmora/pelmora.wasm';

import { convertPage } from './convert_page.mjs';

convertPage(() => createConverter({ wasm }), deckFileName);
