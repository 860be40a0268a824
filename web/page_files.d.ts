// The declarations of page_files.js, which build-web.sh writes beside the page's files and the
// service worker imports.

interface ServiceWorkerGlobalScope {
    /** The build's version, a digest of the page's files, and those files as the build lays
     * them out, relative to the service worker. */
    pageFiles: { version: string; files: readonly string[] };
}
