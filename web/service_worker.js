// The page's service worker: keeps the page's own files, as one build made them, so that the
// page loads and converts with the network gone. build-web.sh writes in the build's version
// (a digest of its files) and their names; a new build is a new cache, and the old one goes
// once no page of the old build is open. The caches are named for the worker's scope: other
// apps of the origin, another copy of the page in another folder among them, keep theirs.
const VERSION = '@PELMORA_BUILD@';
const FILES = ['./', @PELMORA_FILES@];
const OWN_CACHES = `pelmora ${self.registration.scope} `;
const CACHE = OWN_CACHES + VERSION;

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) =>
        cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names
            .filter((name) => name.startsWith(OWN_CACHES) && name !== CACHE)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

// The page's own files from the cache, anything else of its origin from the network.
self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    event.respondWith(caches.open(CACHE)
        .then((cache) => cache.match(request, { ignoreSearch: true }))
        .then((cached) => cached || fetch(request)));
});
