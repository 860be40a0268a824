// webpack copies the core, as it follows new URL('../wasm/pelmora.wasm', import.meta.url).
export default { mode: 'production', entry: './page.mjs', output: { filename: 'page.js' } };
