// The page as Vite, webpack and Rollup bundle it: the package finds its core by itself.
import { createConverter, deckFileName } from 'pelmora';

import { convertPage } from './convert_page.mjs';

convertPage(createConverter, deckFileName);
