// ESLint over the tree's JavaScript: its recommended rules, for modules that run in pages,
// workers, service workers and Node.js alike.
import js from '@eslint/js';
import globals from 'globals';

export default [
    js.configs.recommended,
    {
        languageOptions: {
            ecmaVersion: 2024,
            sourceType: 'module',
            globals: {
                ...globals.browser,
                ...globals.worker,
                ...globals.serviceworker,
                ...globals.node,
            },
        },
    },
];
