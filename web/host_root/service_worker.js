// Served at the host's root, where builds that kept the page there registered their service
// worker. A browser that still has one fetches this file as its update; this worker then drops
// that build's caches, unregisters itself and reloads the pages it kept, which the root's
// index.html now sends to web/, where the page's own worker takes over.
const retiring = /** @type {ServiceWorkerGlobalScope} */ (/** @type {unknown} */ (self));

retiring.addEventListener('install', () => {
    retiring.skipWaiting();
});

async function retire() {
    const own = `pelmora ${retiring.registration.scope} `;
    const names = await caches.keys();
    await Promise.all(
        names.filter((name) => name.startsWith(own)).map((name) => caches.delete(name)),
    );
    await retiring.registration.unregister();
    const pages = await retiring.clients.matchAll({ type: 'window' });
    await Promise.allSettled(pages.map((page) => page.navigate(page.url)));
}

retiring.addEventListener('activate', (event) => {
    event.waitUntil(retire());
});
