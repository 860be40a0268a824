// The page as Vite, webpack and Rollup bundle it: the package finds its core by itself, and its
// pool its worker.
import { createConverter, createConverterPool, deckFileName } from 'pelmora';

import { convertPage } from './convert_page.mjs';

convertPage(
    { converter: createConverter, pool: () => createConverterPool({ size: 2 }) },
    deckFileName,
);
