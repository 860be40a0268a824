#!/usr/bin/python3
"""Serves the built page from a folder on 127.0.0.1 with the headers a host should send.

usage: serve-web.py FOLDER [PORT]

PORT 0 (the tests' choice) takes a free port. The first line printed names the address.
The Content-Security-Policy is the one the page's own meta tag states, so that the two never
differ; the header adds what a meta tag cannot carry (frame-ancestors), and the worker, which
a meta tag never reaches, gets it too.
"""
import functools
import http.server
import re
import sys
from pathlib import Path

META_POLICY = re.compile(
    r'<meta http-equiv="Content-Security-Policy" content="([^"]+)">')


def host_headers(folder):
    page = (Path(folder) / "index.html").read_text(encoding="utf-8")
    policy = META_POLICY.search(page).group(1) + "; frame-ancestors 'none'"
    return {
        "Content-Security-Policy": policy,
        "X-Content-Type-Options": "nosniff",
        "Referrer-Policy": "no-referrer",
        "Cross-Origin-Opener-Policy": "same-origin",
        "Cross-Origin-Resource-Policy": "same-origin",
        "Cache-Control": "no-cache",
    }


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".ico": "image/x-icon",
        ".css": "text/css",
        ".html": "text/html; charset=utf-8",
    }

    def __init__(self, *args, headers, **kwargs):
        self.host_headers = headers
        super().__init__(*args, **kwargs)

    def end_headers(self):
        for name, value in self.host_headers.items():
            self.send_header(name, value)
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
    handler = functools.partial(PageHandler, directory=folder, headers=host_headers(folder))
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
