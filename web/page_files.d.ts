// The declarations of page_files.js, which build-web.sh writes beside the page's files.

/** The build's version: a digest of the page's files. */
export const VERSION: string;
/** The page's files as the build lays them out, relative to the service worker. */
export const FILES: readonly string[];
