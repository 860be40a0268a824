// Vite copies the core, as it follows new URL('./pelmora.wasm', import.meta.url).
export default { build: { emptyOutDir: true } };
