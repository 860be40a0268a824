// The page's service worker: keeps the page's own files, as one build made them, so that the
// page loads and converts with the network gone. build-web.sh writes the build's version (a
// digest of its files) and their names into page_files.js, which it imports; a new build is a
// new cache, and the old one goes once no page of the old build is open. The caches are named
// for the worker's scope: other apps of the origin, another copy of the page in another folder
// among them, keep theirs.
const worker = /** @type {ServiceWorkerGlobalScope} */ (/** @type {unknown} */ (self));
worker.importScripts('./page_files.js');
const { version: VERSION, files: FILES } = worker.pageFiles;

const OWN_CACHES = `pelmora ${worker.registration.scope} `;
const CACHE = OWN_CACHES + VERSION;
// Files shared to the installed page (the manifest's share target) are posted here; the
// worker answers with the page, and hands the files to it when it asks, within this long.
const SHARE_ACTION = new URL('share', worker.registration.scope).href;
const SHARED_PAGE = new URL('./?shared', worker.registration.scope).href;
const SHARE_SECONDS = 60;
let shared = null; // { files, handed } of the last share, until a page takes its files

worker.addEventListener('install', (event) => {
    event.waitUntil(
        caches
            .open(CACHE)
            .then((cache) =>
                cache.addAll(
                    ['./', ...FILES].map((file) => new Request(file, { cache: 'reload' })),
                ),
            ),
    );
});

worker.addEventListener('activate', (event) => {
    event.waitUntil(
        caches
            .keys()
            .then((names) =>
                Promise.all(
                    names
                        .filter((name) => name.startsWith(OWN_CACHES) && name !== CACHE)
                        .map((name) => caches.delete(name)),
                ),
            )
            .then(() => worker.clients.claim()),
    );
});

function takeShare(request) {
    let handed;
    const taken = new Promise((resolve) => {
        handed = resolve;
    });
    shared = {
        files: request.formData().then(
            (data) => data.getAll('replays').filter((file) => typeof file !== 'string'),
            () => [],
        ),
        handed,
    };
    return Promise.race([
        taken,
        new Promise((resolve) => setTimeout(resolve, SHARE_SECONDS * 1000)),
    ]);
}

async function handShare(client) {
    const share = shared;
    shared = null;
    client.postMessage({ type: 'shared', files: share ? await share.files : [] });
    if (share) {
        share.handed();
    }
}

// A new build waits while a page of the old one is open, until a page asks it to take over.
worker.addEventListener('message', (event) => {
    if (event.data === 'take-over') {
        worker.skipWaiting();
    } else if (event.data === 'shared') {
        event.waitUntil(handShare(event.source));
    }
});

// The page's own files from the cache, anything else of its origin from the network.
worker.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method === 'POST' && request.url === SHARE_ACTION) {
        event.respondWith(Response.redirect(SHARED_PAGE, 303));
        event.waitUntil(takeShare(request));
        return;
    }
    if (request.method !== 'GET' || new URL(request.url).origin !== worker.location.origin) {
        return;
    }
    event.respondWith(
        caches
            .open(CACHE)
            .then((cache) => cache.match(request, { ignoreSearch: true }))
            .then((cached) => cached || fetch(request)),
    );
});
