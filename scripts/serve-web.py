#!/usr/bin/python3
"""Serves the built page from a folder on 127.0.0.1 with the headers a host should send.

usage: serve-web.py FOLDER [PORT]

PORT 0 (the tests' choice) takes a free port. The first line printed names the address.
The Content-Security-Policy is the one the page's own meta tag states (in FOLDER/web/, where
the build lays the page out), so that the two never differ; the header adds what a meta tag
cannot carry (frame-ancestors), and the workers, which a meta tag never reaches, get it too.

Only regular files inside FOLDER are served, and a folder only by its index page: nothing
through a symbolic link that leads out of FOLDER, no listings. A path that cannot name such a
file is 404, one that cannot be read as a path at all (a NUL, bad percent-escapes or UTF-8)
400. A connection that sends nothing for IDLE_SECONDS is closed.
"""
import functools
import http.server
import os
import re
import sys
import urllib.parse
from pathlib import Path

META_POLICY = re.compile(r'<meta http-equiv="Content-Security-Policy" content="([^"]+)">')
IDLE_SECONDS = 10
INDEX = "index.html"
PAGE = "web/index.html"


def host_headers(folder):
    page = (Path(folder) / PAGE).read_text(encoding="utf-8")
    policy = META_POLICY.search(page).group(1) + "; frame-ancestors 'none'"
    return {
        "Content-Security-Policy": policy,
        "X-Content-Type-Options": "nosniff",
        "Referrer-Policy": "no-referrer",
        "Cross-Origin-Opener-Policy": "same-origin",
        "Cross-Origin-Resource-Policy": "same-origin",
        "Cache-Control": "no-cache",
    }


class BadPath(Exception):
    """A request path that names no file: `status` is 400 or 404."""

    def __init__(self, status):
        super().__init__(status)
        self.status = status


def site_file(root, url_path):
    """The regular file inside `root` (a resolved folder) that `url_path` names, its folders'
    index pages included; raises BadPath."""
    path = url_path.split("?", 1)[0].split("#", 1)[0]
    try:
        name = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        raise BadPath(400)
    if "\0" in name or "%" in re.sub(r"%[0-9A-Fa-f]{2}", "", path):
        raise BadPath(400)
    parts = [part for part in name.split("/") if part]
    if any(part in (".", "..") or "\\" in part for part in parts):
        raise BadPath(404)
    candidate = root.joinpath(*parts)
    if name.endswith("/") or not parts or candidate.is_dir():
        candidate = candidate / INDEX
    try:
        resolved = candidate.resolve(strict=True)
    except (OSError, RuntimeError):
        raise BadPath(404)
    if root not in resolved.parents or not resolved.is_file():
        raise BadPath(404)
    return resolved


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".ico": "image/x-icon",
        ".png": "image/png",
        ".css": "text/css",
        ".html": "text/html; charset=utf-8",
        ".webmanifest": "application/manifest+json",
    }
    timeout = IDLE_SECONDS

    def __init__(self, *args, root, headers, **kwargs):
        self.root = root
        self.host_headers = headers
        super().__init__(*args, directory=str(root), **kwargs)

    def send_head(self):
        try:
            path = site_file(self.root, self.path)
        except BadPath as bad:
            self.send_error(bad.status)
            return None
        try:
            file = open(path, "rb")
        except OSError:
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(str(path)))
        self.send_header("Content-Length", str(os.fstat(file.fileno()).st_size))
        self.end_headers()
        return file

    def end_headers(self):
        for name, value in self.host_headers.items():
            self.send_header(name, value)
        super().end_headers()

    def log_message(self, format, *args):
        pass


def make_server(folder, port):
    root = Path(folder).resolve(strict=True)
    handler = functools.partial(PageHandler, root=root, headers=host_headers(root))
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
    with make_server(folder, port) as server:
        print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
